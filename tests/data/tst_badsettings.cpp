// A settings file that IT got wrong, on the user's file and on the machine-wide one: each case
// is reported by the reader within a second, naming the file and the reason (or the key whose
// value is too long), never taken for a missing file and never waited on; wait bounds out of
// range fall back to the default. Reading a FIFO would wait for a writer forever, so a reader
// that opens one fails this test by its timeout.

#include "ConnectionSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

enum class Bad
{
    Unreadable,
    Fifo,
    Folder,
    Text // the file holds the row's bytes
};

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray garbage()
{
    QRandomGenerator random(16);
    QByteArray bytes(4096, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    bytes[17] = char(0xff); // never UTF-8, whatever the seed gives
    return bytes;
}

// Reading the file as an unprivileged user would: root reads a file of mode 000 anyway.
class ReadAsNobody
{
public:
    ReadAsNobody()
    {
#ifndef Q_OS_WIN
        if (geteuid() == 0)
            setfsuid(65534);
#endif
    }
    ~ReadAsNobody()
    {
#ifndef Q_OS_WIN
        if (geteuid() == 0)
            setfsuid(0);
#endif
    }
};

} // namespace

Q_DECLARE_METATYPE(Bad)

class TestBadSettings : public QObject
{
    Q_OBJECT

private slots:
    void reported_data();
    void reported();
};

void TestBadSettings::reported_data()
{
    QTest::addColumn<bool>("machine"); // which layer holds the bad file
    QTest::addColumn<Bad>("bad");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason"); // empty: no problem, the bounds are the defaults

    const QByteArray tenMegabytes =
        "[General]\nADOQuery3.ConnectionString=sqlite:/" + QByteArray(10 * 1024 * 1024, 'a') + "\n";
    const QString tooLong = QStringLiteral("ADOQuery3.ConnectionString 的值超過 64 KiB 的上限");
    for (const bool machine : {false, true}) {
        const auto row = [&](const char* what, Bad bad, const QByteArray& text = {}) -> QTestData& {
            return QTest::newRow(
                       qPrintable(QString::fromUtf8(machine ? "machine's " : "user's ") + what))
                   << machine << bad << text;
        };
        row("file unreadable", Bad::Unreadable) << QStringLiteral("沒有讀取權限");
        row("FIFO", Bad::Fifo) << QStringLiteral("不是一般檔案");
        row("folder", Bad::Folder) << QStringLiteral("是資料夾");
        for (const char* bound : {"0", "-5", "2147483647", "99999999999"})
            row(qPrintable(QStringLiteral("bounds of %1").arg(bound)), Bad::Text,
                QByteArray("[General]\nLoginTimeout=") + bound + "\nStatementTimeout=" + bound +
                    "\n")
                << QString();
        row("10 MB value", Bad::Text, tenMegabytes) << tooLong;
        row("100 KiB value", Bad::Text,
            "ADOQuery3.ConnectionString=\"" + QByteArray(100 * 1024, 'b') + "\"\n")
            << tooLong;
        row("binary garbage", Bad::Text, garbage()) << QStringLiteral("內容不是文字");
        row("1.5 MiB of comments", Bad::Text, QByteArray(1536 * 1024, ';'))
            << QStringLiteral("超過 1 MiB 的上限");
    }
}

void TestBadSettings::reported()
{
    QFETCH(bool, machine);
    QFETCH(Bad, bad);
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile::setPermissions(dir.path(),
                          QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ExeGroup);
    const QString userPath = dir.filePath(QStringLiteral("user.ini"));
    const QString machinePath = dir.filePath(QStringLiteral("machine.ini"));
    const QString badPath = machine ? machinePath : userPath;
    QVERIFY(write(machine ? userPath : machinePath, "[General]\nErpServer=erp.plant.lan\n"));

#ifdef Q_OS_WIN
    HANDLE held = INVALID_HANDLE_VALUE;
#endif
    switch (bad) {
    case Bad::Unreadable:
        QVERIFY(write(badPath, "[General]\nStatementTimeout=5\n"));
#ifdef Q_OS_WIN
        // No mode bits here: a file that another program holds without sharing it.
        held = CreateFileW(reinterpret_cast<const wchar_t*>(badPath.utf16()), GENERIC_READ, 0,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        reason = QStringLiteral("無法讀取");
#else
        QVERIFY(QFile::setPermissions(badPath, {}));
#endif
        break;
    case Bad::Fifo:
#ifdef Q_OS_WIN
        QSKIP("Windows has no FIFO in its file system");
#else
        QCOMPARE(::mkfifo(QFile::encodeName(badPath).constData(), 0644), 0);
#endif
        break;
    case Bad::Folder:
        QVERIFY(QDir().mkpath(badPath));
        break;
    case Bad::Text:
        QVERIFY(write(badPath, text));
        break;
    }

    QElapsedTimer timer;
    timer.start();
    std::optional<ConnectionSettings> settings;
    {
        const ReadAsNobody nobody;
        settings.emplace(userPath, machinePath, QString());
    }
    const qint64 elapsed = timer.elapsed();
#ifdef Q_OS_WIN
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
#endif

    QVERIFY2(elapsed < 1000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    const QString problem = settings->problem();
    if (reason.isEmpty()) {
        QCOMPARE(problem, QString());
        QCOMPARE(settings->bounds().loginSeconds, WaitBounds().loginSeconds);
        QCOMPARE(settings->bounds().statementSeconds, WaitBounds().statementSeconds);
        return;
    }
    QVERIFY2(problem.startsWith(machine ? QStringLiteral("全機設定檔 ")
                                        : QStringLiteral("使用者設定檔 ")),
             qPrintable(problem));
    QVERIFY2(problem.contains(QDir::toNativeSeparators(badPath)), qPrintable(problem));
    QVERIFY2(problem.contains(reason), qPrintable(problem));
    QVERIFY2(problem.size() < 300, qPrintable(problem.left(300)));
    QVERIFY_THROWS_EXCEPTION(SettingsFailure, settings->check());
    // The other layer still counts; the bad file's values are not taken.
    QVERIFY(settings->connectionString(ConnectionSettings::ErpKey).contains("erp.plant.lan"));
    QCOMPARE(settings->bounds().statementSeconds, WaitBounds().statementSeconds);
}

QTEST_GUILESS_MAIN(TestBadSettings)
#include "tst_badsettings.moc"
