// The window on settings in layers, on SQLite files: each data source takes its setting from
// the user's file, the machine-wide one or the default, key by key. A settings file that cannot
// be used, on either layer, ends every command that would reach a database with a message
// naming the file and the reason, within a second, while the window opens and stays usable;
// and a wait bound out of range never reaches a driver as an overflowed number.

#include "CommandRows.h"
#include "ConnectionLane.h"
#include "ConnectionSettings.h"
#include "EditorHarness.h"
#include "SettingsFile.h"
#include "ShownText.h"
#include "StationHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {

enum class Bad
{
    Unreadable,
    Fifo,
    Device,
    Folder,
    Unsearchable, // the file in a folder that may not be searched
    Dangling,     // a link to nothing
    DevZero,      // a link to /dev/zero
    Text          // the file holds the row's bytes
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
             qPrintable(path));
}

QByteArray line(const QString& key, const QString& value)
{
    return (key + QStringLiteral("=\"") + value + QStringLiteral("\"\n")).toUtf8();
}

#ifndef Q_OS_WIN
// Reads as an unprivileged user would while it lives: root reads a file of mode 000 anyway.
class ReadAsNobody
{
public:
    ReadAsNobody()
    {
        if (geteuid() == 0)
            setfsuid(65534);
    }
    ~ReadAsNobody()
    {
        if (geteuid() == 0)
            setfsuid(0);
    }
};
#endif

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
    const char nul[] = "[General]\nADOQuery3.ConnectionString=DSN=A\0B\n";
    for (const bool machine : {false, true}) {
        const auto row = [&](const char* what, Bad bad, const QByteArray& text = {}) -> QTestData& {
            return QTest::addRow("%s %s", machine ? "machine's" : "user's", what)
                   << machine << bad << text;
        };
        row("file unreadable", Bad::Unreadable) << QStringLiteral("沒有讀取權限");
        row("FIFO", Bad::Fifo) << QStringLiteral("不是一般檔案");
        row("device", Bad::Device) << QStringLiteral("不是一般檔案");
        row("folder", Bad::Folder) << QStringLiteral("是資料夾");
        row("folder without search right", Bad::Unsearchable) << QStringLiteral("無法讀取");
        row("dangling link", Bad::Dangling) << QStringLiteral("指向不存在檔案的連結");
        row("link to /dev/zero", Bad::DevZero) << QStringLiteral("不是一般檔案");
        row("binary garbage", Bad::Text, garbage) << QStringLiteral("內容不是文字");
        row("NUL in a value", Bad::Text, QByteArray(nul, sizeof nul - 1))
            << QStringLiteral("內容不是文字");
        row("10 MB value", Bad::Text,
            "ADOQuery3.ConnectionString=sqlite:/" + QByteArray(10 * 1024 * 1024, 'a') + "\n")
            << QStringLiteral("ADOQuery3.ConnectionString 的值超過 64 KiB 的上限");
    }
}

// Each bad file, through every command that reads the settings: the window's lookup and
// import, the editor's connection test and the trial from the command line. Each ends with
// the same message, naming the file and the reason, within a second; the window appears and
// the trial exits 3 with the message first in its report.
void SettingsFilesTest::badFile()
{
    QFETCH(bool, machine);
    QFETCH(Bad, bad);
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);

    const Backend files = testBackend(QStringLiteral("sqlite-file"));
    prepare(files, {PvcRt1});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // As the programs find them: labelimport/labelimport.ini in the user's and the
    // machine's configuration folders.
    const QString userFolder = dir.filePath(QStringLiteral("user"));
    const QString machineFolder = dir.filePath(QStringLiteral("machine"));
    const QString relative = QStringLiteral("/labelimport/labelimport.ini");
    const QString userIni = userFolder + relative;
    const QString machineIni = machineFolder + relative;
    const QString broken = machine ? machineIni : userIni;
    writeSettings(files, machine ? userIni : machineIni);
    QVERIFY(QDir().mkpath(QFileInfo(broken).absolutePath()));
    for (const QString& folder :
         {dir.path(), userFolder, machineFolder, QFileInfo(userIni).absolutePath(),
          QFileInfo(machineIni).absolutePath()})
        QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ExeGroup |
                                          QFile::ReadGroup | QFile::ExeOther | QFile::ReadOther);
    // Readable by the unprivileged user of the reads below, whose group may still be root's.
    QFile::setPermissions(machine ? userIni : machineIni,
                          QFile::permissions(machine ? userIni : machineIni) | QFile::ReadGroup |
                              QFile::ReadOther);
    const QByteArray path = QFile::encodeName(broken);
    switch (bad) {
#ifdef Q_OS_WIN
    case Bad::Folder:
        QVERIFY(QDir().mkpath(broken));
        break;
    case Bad::Text:
        writeFile(broken, text);
        break;
    default:
        Q_UNUSED(path);
        QSKIP("a POSIX file type or permission");
#else
    case Bad::Unreadable:
        writeFile(broken, "[General]\nStatementTimeout=5\n");
        QVERIFY(QFile::setPermissions(broken, {}));
        break;
    case Bad::Fifo:
        QCOMPARE(::mkfifo(path.constData(), 0644), 0);
        break;
    case Bad::Device:
        if (geteuid() != 0)
            QSKIP("making a device needs root");
        QCOMPARE(::mknod(path.constData(), S_IFCHR | 0644, makedev(1, 3)), 0);
        break;
    case Bad::Folder:
        QVERIFY(QDir().mkpath(broken));
        break;
    case Bad::Unsearchable:
        writeFile(broken, "[General]\nStatementTimeout=5\n");
        QVERIFY(QFile::setPermissions(QFileInfo(broken).absolutePath(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther));
        break;
    case Bad::Dangling:
        QCOMPARE(::symlink("/nonexistent/labelimport.ini", path.constData()), 0);
        break;
    case Bad::DevZero:
        QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
        break;
    case Bad::Text:
        writeFile(broken, text);
        break;
#endif
    }
    const QString head =
        QStringLiteral("%1 %2 無法使用：")
            .arg(machine ? QStringLiteral("全機設定檔") : QStringLiteral("使用者設定檔"),
                 QDir::toNativeSeparators(broken));
    const auto sameMessage = [&](const QString& shown) {
        return shown.startsWith(head) && shown.contains(reason) && shown.endsWith(u'.');
    };

    // The window's lookup and import.
    QElapsedTimer clock;
    clock.start();
    {
#ifndef Q_OS_WIN
        const ReadAsNobody nobody;
#endif
        Station station(userIni, machineIni);
        station.lookup(PvcRt1.lot);
        station.click("SpeedButton8");
        QVERIFY(station.form().isVisible());
        QCOMPARE(station.dialogs.shown.size(), 2);
        const QString shown = station.dialogs.shown.at(0).section(QStringLiteral("failure: "), 1);
        QVERIFY2(sameMessage(shown), qPrintable(station.dialogs.shown.at(0)));
        QCOMPARE(station.dialogs.shown.at(1), station.dialogs.shown.at(0));
        QCOMPARE(station.status(), QString());
    }
    QVERIFY2(clock.elapsed() < 1000 + 1000, qPrintable(QString::number(clock.elapsed())));

    // The editor's connection test.
    {
#ifndef Q_OS_WIN
        const ReadAsNobody nobody;
#endif
        RecordedMessages messages;
        SettingsEditor editor(ConnectionSettings(userIni, machineIni, QString()),
                              CredentialStore(QStringLiteral("labelimport-settingsfiles-test")),
                              messages);
        for (const char* test : {"erpTest", "queueTest", "masterTest"}) {
            clock.restart();
            editor.findChild<QPushButton*>(QLatin1String(test))->click();
            QVERIFY(clock.elapsed() < 1000);
        }
        QCOMPARE(messages.shown.size(), 3);
        for (const RecordedMessages::Shown& shown : std::as_const(messages.shown)) {
            QCOMPARE(shown.kind, EditorMessages::Kind::Error);
            QVERIFY2(sameMessage(shown.text), qPrintable(shown.text));
        }
    }

    // The trial from the command line, as an unprivileged user where the test is root.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QString program = QStringLiteral(SETTINGS_EXECUTABLE);
    QStringList arguments;
#ifdef Q_OS_WIN
    environment.insert(QStringLiteral("APPDATA"), QDir::toNativeSeparators(userFolder));
    environment.insert(QStringLiteral("PROGRAMDATA"), QDir::toNativeSeparators(machineFolder));
#else
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), userFolder);
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), machineFolder);
    if (geteuid() == 0) {
        arguments << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
                  << QStringLiteral("--clear-groups") << program;
        program = QStringLiteral("setpriv");
    }
#endif
    arguments << QStringLiteral("--trial") << PvcRt1.lot;
    QProcess process;
    process.setProcessEnvironment(environment);
    clock.restart();
    process.start(program, arguments);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    QVERIFY(process.waitForFinished(10000));
    QVERIFY2(clock.elapsed() < 1000 + 2000, qPrintable(QString::number(clock.elapsed())));
    const QStringList report = QString::fromUtf8(process.readAllStandardOutput())
                                   .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                   .split(u'\n', Qt::SkipEmptyParts);
    // The report shows text from outside escaped: a Windows path's backslashes among it.
    const auto sameInReport = [&](const QString& line) {
        return line.startsWith(ShownText(head)) && line.contains(ShownText(reason)) &&
               line.endsWith(u'.');
    };
    QVERIFY2(!report.isEmpty() && sameInReport(report.constFirst()),
             qPrintable(report.join(u'\n') + process.readAllStandardError()));
    QCOMPARE(report.constLast(), QStringLiteral("試算：匯入不會成功：") + report.constFirst());
    QCOMPARE(process.exitCode(), 3);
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
    // The driver's own limit is the bound: its words, and where the bound passed first, ours.
    QCOMPARE(station.dialogs.shown.size(), 1);
    const QString shown = station.dialogs.shown.constFirst();
    QVERIFY2(shown == QLatin1String("failure: database is locked.") ||
                 shown == QStringLiteral(
                              "failure: database is locked\n列印佇列：資料庫在 1 秒內沒有回應."),
             qPrintable(shown));
    QVERIFY2(elapsed >= 1000 && elapsed < 1000 + CancelGraceMilliseconds + 2000,
             qPrintable(QString::number(elapsed)));
}

QTEST_MAIN(SettingsFilesTest)
#include "tst_settingsfiles.moc"
