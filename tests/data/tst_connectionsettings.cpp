// The INI file of the three connection settings: values are taken whole, quoted or not, a
// missing file or key means the default, and writing one key keeps the rest of the file.

#include "ConnectionSettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// The directory must exist, since QFile creates only the file. The bytes go out without text
// translation, so a row's "\r\n" arrives as written. A QVERIFY that fails here marks the test as
// failed but returns only from this helper; the caller goes on.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keys are spelled out rather than taken from ConnectionSettings, so that keys() notices a
// renamed constant, which would leave the settings in existing files unread.
const QString Erp = QStringLiteral("ADOQuery1.ConnectionString");
const QString Queue = QStringLiteral("ADOQuery2.ConnectionString");
const QString Master = QStringLiteral("ADOQuery3.ConnectionString");
// Both ';' and ',' are in here on purpose: in an unquoted value QSettings ends the line at the
// first and splits a list at the second.
const QString OdbcString =
    QStringLiteral("Driver={FreeTDS};Server=10.1.2.3,1433;Database=A01;UID=sa1;TDS_Version=7.4");

} // namespace

// The tests that use a file lay down its bytes, or leave it out, and then ask a newly built
// ConnectionSettings, so each answer comes from the disk and not from an earlier object. A null
// byte array in a row stands for no file, an empty one for a file without content.
class TestConnectionSettings : public QObject
{
    Q_OBJECT

private slots:
    void keys();
    void read_data();
    void read();
    void write_data();
    void write();
    void bounds_data();
    void bounds();
    void defaultPath();

private:
    // One directory serves all rows of all tests and goes away with the object. Each test
    // therefore has its own subdirectory and removes its file before a row begins.
    QTemporaryDir m_dir;
};

void TestConnectionSettings::keys()
{
    QCOMPARE(ConnectionSettings::ErpKey, Erp);
    QCOMPARE(ConnectionSettings::PrintQueueKey, Queue);
    QCOMPARE(ConnectionSettings::ProductMasterKey, Master);
    QCOMPARE(ConnectionSettings::defaultValue(Queue), QStringLiteral("DSN=Label-Acess"));
    QCOMPARE(ConnectionSettings::defaultValue(Master), QStringLiteral("DSN=MAIN-Acess"));
    const QString erp = ConnectionSettings::defaultValue(Erp);
    QVERIFY2(erp.contains(QLatin1String("Database=A01")) && erp.contains(QLatin1String("UID=sa1")),
             qPrintable(erp));
    // Case is ignored because ODBC keywords are, so "pwd=" in the default would be caught too.
    QVERIFY2(!erp.contains(QLatin1String("PWD"), Qt::CaseInsensitive), qPrintable(erp));
}

void TestConnectionSettings::read_data()
{
    QTest::addColumn<QByteArray>("ini"); // null: no file at all
    QTest::addColumn<QString>("erp");
    QTest::addColumn<QString>("queue");

    const QString erpDefault = ConnectionSettings::defaultValue(Erp);
    const QString queueDefault = ConnectionSettings::defaultValue(Queue);
    QTest::newRow("no file") << QByteArray() << erpDefault << queueDefault;
    // QByteArray("") is empty but not null, so read() does create this file.
    QTest::newRow("empty file") << QByteArray("") << erpDefault << queueDefault;
    QTest::newRow("unquoted, with ';' and ','")
        << ("[General]\nADOQuery1.ConnectionString=" + OdbcString.toUtf8() + "\n") << OdbcString
        << queueDefault;
    QTest::newRow("quoted, with ';' and ','")
        << ("[General]\nADOQuery1.ConnectionString=\"" + OdbcString.toUtf8() + "\"\n") << OdbcString
        << queueDefault;
    // Keys above any section header count as those of [General]. The line ends in "\r\n", and the
    // '\r' must not become part of the value.
    QTest::newRow("no section, blanks around '='")
        << ("ADOQuery1.ConnectionString = " + OdbcString.toUtf8() + "\r\n") << OdbcString
        << queueDefault;
    QTest::newRow("sqlite file path with ',' and ' '")
        << QByteArray("[General]\nADOQuery2.ConnectionString=sqlite:/data/labels, 2026/列印.db\n")
        << erpDefault << QStringLiteral("sqlite:/data/labels, 2026/列印.db");
    // The section decides, not the key's name alone: the same line under [Other] leaves the ERP at
    // its default.
    QTest::newRow("key of another section is not the setting")
        << ("[Other]\nADOQuery1.ConnectionString=" + OdbcString.toUtf8() + "\n") << erpDefault
        << queueDefault;
    // The keys come in the opposite order to the one they are asked in, one quoted and one not, so
    // neither position nor quoting of one may affect the other.
    QTest::newRow("both keys, other keys around")
        << ("; comment\n[General]\nWindow=1\nADOQuery2.ConnectionString=\"DSN=Label-Test\"\n"
            "ADOQuery1.ConnectionString=" +
            OdbcString.toUtf8() + "\nZoom=2\n")
        << OdbcString << QStringLiteral("DSN=Label-Test");
}

void TestConnectionSettings::read()
{
    QFETCH(QByteArray, ini);
    const QString path = m_dir.filePath(QStringLiteral("read/labelimport.ini"));
    // All rows share this path; a file left by the row before would otherwise answer for a row
    // without one.
    QFile::remove(path);
    if (!ini.isNull()) {
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("read"))));
        writeFile(path, ini);
    }
    const ConnectionSettings settings(path, QString(), QString());
    QTEST(settings.connectionString(Erp), "erp");
    QTEST(settings.connectionString(Queue), "queue");
    QCOMPARE(settings.connectionString(Master), ConnectionSettings::defaultValue(Master));
    // No row writes this key, so it has a value only by default, and a default does not count as
    // contained.
    QCOMPARE(settings.contains(Master), false);
}

void TestConnectionSettings::write_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file yet
    QTest::addColumn<QString>("value");

    // The ERP's key stands between another key and another section, so replacing it has to leave
    // the text on both sides alone. The values hold a second '=', which belongs to the value.
    const QByteArray others("; kept\n[General]\nADOQuery2.ConnectionString=DSN=Label-Test\n"
                            "ADOQuery1.ConnectionString=DSN=old\n[Window]\nWidth=640\n");
    QTest::newRow("new file") << QByteArray() << OdbcString;
    QTest::newRow("replaces the key, keeps the others") << others << OdbcString;
    // The raw string holds real backslashes and quotes. Both have a meaning inside a quoted INI
    // value, so they must be escaped on writing to come back unchanged.
    QTest::newRow("quotes and backslashes")
        << others << QStringLiteral(R"(sqlite:C:\labels\"q".db)");
    QTest::newRow("sqlite file") << others << QStringLiteral("sqlite:/var/lib/labels/列印.db");
}

void TestConnectionSettings::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    // In the first row neither "write" nor "sub" exists yet, so writing the setting has to create
    // both directories.
    const QString path = m_dir.filePath(QStringLiteral("write/sub/labelimport.ini"));
    QFile::remove(path);
    if (!before.isNull()) {
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("write/sub"))));
        writeFile(path, before);
    }

    // The writing object is a temporary that is gone after this statement, so the value must be on
    // the disk by then.
    ConnectionSettings(path, QString(), QString()).setConnectionString(Erp, value);

    const ConnectionSettings settings(path, QString(), QString());
    QCOMPARE(settings.connectionString(Erp), value);
    QVERIFY(settings.contains(Erp));
#ifdef Q_OS_WIN
    // No owner-only mode on Windows: the file is private by its place in the user's profile.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QCOMPARE(QFile::permissions(path) & owner, owner);
#else
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type and keeps all permission bits, so the mode must be exactly
    // 0600. This also holds for the rows whose file writeFile() made beforehand with the process's
    // default permissions.
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
#endif
    // A generic INI reader takes the written value whole too.
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(Erp).toString(), value);
    const QByteArray after = readFile(path);
    // Reading the key back would not show a stale second line for it; searching the raw bytes
    // does.
    QVERIFY2(!after.contains("DSN=old"), after.constData());
    // Comments are lost to any INI parser, so the kept parts are looked for in the raw text.
    if (!before.isNull()) {
        QCOMPARE(settings.connectionString(Queue), QStringLiteral("DSN=Label-Test"));
        QVERIFY2(after.contains("; kept\n") && after.contains("[Window]\nWidth=640\n"),
                 after.constData());
    }
}

void TestConnectionSettings::bounds_data()
{
    QTest::addColumn<QByteArray>("ini"); // null: no file at all
    QTest::addColumn<int>("login");
    QTest::addColumn<int>("statement");

    QTest::newRow("no file") << QByteArray() << 15 << 30;
    QTest::newRow("keys missing") << ("[General]\nADOQuery1.ConnectionString=" +
                                      OdbcString.toUtf8())
                                  << 15 << 30;
    QTest::newRow("both set") << QByteArray("[General]\nLoginTimeout=40\nStatementTimeout=90\n")
                              << 40 << 90;
    // The quotes go first and then the blanks within them: " 2 " gives 2. The last line has no
    // line end and is still read.
    QTest::newRow("quoted, blanks around")
        << QByteArray("LoginTimeout = \" 2 \"\nStatementTimeout=3") << 2 << 3;
    // Each bound falls back by itself: the login keeps 15 while the statement takes 120.
    QTest::newRow("only one set") << QByteArray("[General]\nStatementTimeout=120\n") << 15 << 120;
    // Zero does not mean waiting without limit; it falls back to the default like a negative
    // number.
    QTest::newRow("zero") << QByteArray("[General]\nLoginTimeout=0\nStatementTimeout=0\n") << 15
                          << 30;
    QTest::newRow("negative") << QByteArray("[General]\nLoginTimeout=-5\nStatementTimeout=-1\n")
                              << 15 << 30;
    QTest::newRow("text") << QByteArray("[General]\nLoginTimeout=ten\nStatementTimeout=30s\n") << 15
                          << 30;
    // 2.5 is not cut down to 2 but gives the default of 15, and an empty value counts as a missing
    // key.
    QTest::newRow("fraction") << QByteArray("[General]\nLoginTimeout=2.5\nStatementTimeout=\n")
                              << 15 << 30;
    // 99999999999 is beyond a 32-bit int, whose largest value is 2147483647; it must give the
    // default, not a wrapped number.
    QTest::newRow("too large for a number")
        << QByteArray("[General]\nLoginTimeout=99999999999\n") << 15 << 30;
    QTest::newRow("key of another section is not the setting")
        << QByteArray("[Other]\nLoginTimeout=3\nStatementTimeout=4\n") << 15 << 30;
}

void TestConnectionSettings::bounds()
{
    QFETCH(QByteArray, ini);
    const QString path = m_dir.filePath(QStringLiteral("bounds/labelimport.ini"));
    QFile::remove(path);
    if (!ini.isNull()) {
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("bounds"))));
        writeFile(path, ini);
    }
    const WaitBounds bounds = ConnectionSettings(path, QString(), QString()).bounds();
    QTEST(bounds.loginSeconds, "login");
    QTEST(bounds.statementSeconds, "statement");
}

void TestConnectionSettings::defaultPath()
{
#ifdef Q_OS_WIN
    // APPDATA comes with backslashes while Qt's paths use '/', so it is converted before the
    // comparison.
    const QString config = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    QVERIFY2(!config.isEmpty(), "APPDATA is not set");
#else
    // The expected path is built from this variable alone, so the test needs an environment that
    // sets it.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
#endif
    QCOMPARE(ConnectionSettings::defaultPath(),
             config + QStringLiteral("/labelimport/labelimport.ini"));
}

QTEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
