// The window on settings in layers, on SQLite files: each data source takes its setting from
// the user's file, the machine-wide one or the default, key by key. A settings file that cannot
// be used, on either layer, ends every command that would reach a database with a message
// naming the file and the reason, within a second, while the window opens and stays usable;
// and a wait bound out of range never reaches a driver as an overflowed number.

#include "CommandRows.h"
#include "ConnectionThread.h"
#include "SettingsFile.h"
#include "StationHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

enum class Bad
{
    Fifo,
    Folder,
    Text // the file holds the row's bytes
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
             qPrintable(path));
}

QByteArray line(const QString& key, const QString& value)
{
    return (key + QStringLiteral("=\"") + value + QStringLiteral("\"\n")).toUtf8();
}

} // namespace

Q_DECLARE_METATYPE(Bad)

class SettingsFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void layers();
    void badFile_data();
    void badFile();
    void boundOutOfRange();

private:
    QTemporaryDir m_dir;
};

// ADOQuery1 from the machine's file only, ADOQuery2 from both (the user's wins: the machine's
// names a file that does not exist), ADOQuery3 from neither: the default data source
// "MAIN-Acess".
void SettingsFilesTest::layers()
{
    const Backend files = testBackend(QStringLiteral("sqlite-file"));
    const Backend odbc = testBackend(QStringLiteral("sqlite-odbc"));
    prepare(odbc, {}); // first: the two share the ERP's file
    prepare(files, {PvcRt1});
    const QString user = m_dir.filePath(QStringLiteral("layers-user.ini"));
    const QString machine = m_dir.filePath(QStringLiteral("layers-machine.ini"));
    writeFile(user,
              "[General]\n" + line(QStringLiteral("ADOQuery2.ConnectionString"), files.queue));
    writeFile(machine,
              "[General]\n" + line(QStringLiteral("ADOQuery1.ConnectionString"), files.erp) +
                  line(QStringLiteral("ADOQuery2.ConnectionString"),
                       QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("none.db"))));

    Station station(user, machine);
    station.lookup(PvcRt1.lot);
    QCOMPARE(station.status(), QStringLiteral("  品名: PVC-RT1"));
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    QCOMPARE(queueRows(files), Rows{pvcQueue("08")});
    QCOMPARE(mainRows(odbc), Rows{pvcMain()});
    QCOMPARE(mainRows(files), Rows());
}

void SettingsFilesTest::badFile_data()
{
    QTest::addColumn<bool>("machine"); // which layer holds the bad file
    QTest::addColumn<Bad>("bad");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");

    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 256);
    for (const bool machine : {false, true}) {
        const auto row = [&](const char* what, Bad bad, const QByteArray& text = {}) -> QTestData& {
            return QTest::addRow("%s %s", machine ? "machine's" : "user's", what)
                   << machine << bad << text;
        };
        row("FIFO", Bad::Fifo) << QStringLiteral("不是一般檔案");
        row("folder", Bad::Folder) << QStringLiteral("是資料夾");
        row("10 MB value", Bad::Text,
            "ADOQuery3.ConnectionString=sqlite:/" + QByteArray(10 * 1024 * 1024, 'a') + "\n")
            << QStringLiteral("ADOQuery3.ConnectionString 的值超過 64 KiB 的上限");
        row("binary garbage", Bad::Text, garbage) << QStringLiteral("內容不是文字");
    }
}

void SettingsFilesTest::badFile()
{
    QFETCH(bool, machine);
    QFETCH(Bad, bad);
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);

    const Backend files = testBackend(QStringLiteral("sqlite-file"));
    prepare(files, {PvcRt1});
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.ini"));
    const QString broken = dir.filePath(QStringLiteral("labelimport.ini"));
    writeSettings(files, good);
    switch (bad) {
    case Bad::Fifo:
#ifdef Q_OS_WIN
        QSKIP("Windows has no FIFO in its file system");
#else
        QCOMPARE(::mkfifo(QFile::encodeName(broken).constData(), 0644), 0);
#endif
        break;
    case Bad::Folder:
        QVERIFY(QDir().mkpath(broken));
        break;
    case Bad::Text:
        writeFile(broken, text);
        break;
    }

    QElapsedTimer clock;
    clock.start();
    Station station(machine ? good : broken, machine ? broken : good);
    station.lookup(PvcRt1.lot);
    station.click("SpeedButton8");
    const qint64 elapsed = clock.elapsed();

    QVERIFY(station.form().isVisible());
    QCOMPARE(station.dialogs.shown.size(), 2);
    const QString shown = station.dialogs.shown.at(0);
    const QString head =
        QStringLiteral("failure: %1 %2 無法使用：")
            .arg(machine ? QStringLiteral("全機設定檔") : QStringLiteral("使用者設定檔"),
                 QDir::toNativeSeparators(broken));
    QVERIFY2(shown.startsWith(head) && shown.contains(reason), qPrintable(shown));
    QCOMPARE(station.dialogs.shown.at(1), shown);
    QVERIFY2(elapsed < 1000 + 1000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    QCOMPARE(station.status(), QString());
    QCOMPARE(queueRows(files), Rows());
    QCOMPARE(mainRows(files), Rows());
}

// The user's StatementTimeout=2147483647 is out of range and falls through to the machine's
// 1 s. Overflowed on its way to SQLite's busy timeout it would fail at once with "database is
// locked"; kept, it waits its second for the locked print queue, SQLite's own limit, and then
// gives SQLite's words.
void SettingsFilesTest::boundOutOfRange()
{
    const Backend files = testBackend(QStringLiteral("sqlite-file"));
    prepare(files, {PvcRt1});
    const QString user = m_dir.filePath(QStringLiteral("bound-user.ini"));
    const QString machine = m_dir.filePath(QStringLiteral("bound-machine.ini"));
    writeSettings(files, user);
    {
        QFile file(user);
        QVERIFY(file.open(QIODevice::Append));
        file.write("StatementTimeout=2147483647\n");
    }
    writeFile(machine, "[General]\nStatementTimeout=1\n");

    Station station(user, machine);
    station.lookup(PvcRt1.lot);
    const TableLock lock(files.queue, std::nullopt, QStringLiteral("列印"));
    QElapsedTimer clock;
    clock.start();
    station.click("SpeedButton8");
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(station.dialogs.shown, QStringList{"failure: database is locked."});
    QVERIFY2(elapsed >= 1000 && elapsed < 1000 + CancelGraceMilliseconds + 2000,
             qPrintable(QString::number(elapsed)));
}

QTEST_MAIN(SettingsFilesTest)
#include "tst_settingsfiles.moc"
