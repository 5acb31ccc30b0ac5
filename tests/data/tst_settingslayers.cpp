// The settings in layers: the user's labelimport.ini over the machine-wide one (and, on
// Windows, the machine-wide registry key beneath that), key by key, the built-in default
// beneath all; the ERP server that a machine-wide "ErpServer" puts into the ERP string; wait
// bounds out of range falling through; and the machine-wide file found through XDG_CONFIG_DIRS.

#include "ConnectionSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Values = QList<std::pair<QString, QString>>;

// Writes one layer's file afresh. The old file goes first because the rows share the same paths,
// and an empty list then leaves no file at all, which is how a test makes a layer absent.
void writeIni(const QString& path, const Values& values)
{
    QFile::remove(path);
    if (values.isEmpty())
        return;
    // Opening a file for writing does not create its directory. A QVERIFY that fails here marks
    // the test failed but returns only from this helper.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\n");
    // The quotes keep a value whole: in Qt's INI format a bare comma, as in "erp.plant.lan,1533",
    // would split it into a list, and outer spaces would be dropped. Nothing is escaped, so a
    // value must hold no quote or backslash.
    for (const auto& [key, value] : values)
        file.write((key + QStringLiteral("=\"") + value + QStringLiteral("\"\n")).toUtf8());
}

// As written in the files (the library's own constants may not be there yet when these are).
const QString Erp = QStringLiteral("ADOQuery1.ConnectionString");
const QString Server = QStringLiteral("ErpServer");
const QString StatementBound = QStringLiteral("StatementTimeout");
const QString Scanner = QStringLiteral("ScannerMode");

} // namespace

// Needed to use the type as a column of test data. The alias also keeps the comma of the pair's
// template arguments away from the macro, which would take it for a second argument.
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(SettingSource)

class TestSettingsLayers : public QObject
{
    Q_OBJECT

private slots:
    void layers_data();
    void layers();
    void erpServer_data();
    void erpServer();
    void bounds_data();
    void bounds();
    void scannerMode_data();
    void scannerMode();
    void machinePath();
    void registry();

private:
    ConnectionSettings open(const Values& user, const Values& machine);
    // One directory for the whole run, removed with the test object. Tests that need files of
    // their own use other subdirectories than open() does.
    QTemporaryDir m_dir;
};

// Writes both files, then reads them, so each row sees exactly its own two layers. The last
// argument, which registry() fills with a key, stays empty here to keep the machine's real
// registry out of the result.
ConnectionSettings TestSettingsLayers::open(const Values& user, const Values& machine)
{
    const QString userPath = m_dir.filePath(QStringLiteral("user/labelimport.ini"));
    const QString machinePath = m_dir.filePath(QStringLiteral("machine/labelimport.ini"));
    writeIni(userPath, user);
    writeIni(machinePath, machine);
    return ConnectionSettings(userPath, machinePath, QString());
}

// Precedence, key by key: each key absent, empty (written "Key=" in the user's file and
// "Key=\"  \"" in the machine's) or set in each file. An empty key is an absent key: the layer
// beneath decides. Another key in a file hides nothing.
void TestSettingsLayers::layers_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Values>("user");
    QTest::addColumn<Values>("machine");
    QTest::addColumn<QString>("value");
    QTest::addColumn<SettingSource>("source");

    const struct
    {
        // The user's, the machine's and the fallback value differ for each key, so the value read
        // tells which layer it came from.
        QString key, user, machine, fallback;
    } keys[] = {
        {Erp, "Driver={FreeTDS};Server=user.lan;Database=A01;UID=sa1",
         "Driver={FreeTDS};Server=plant.lan;Database=A01;UID=sa1",
         ConnectionSettings::defaultValue(Erp)},
        {ConnectionSettings::PrintQueueKey, "sqlite:/srv/user-queue.db", "DSN=Plant-Queue",
         "DSN=Label-Acess"},
        {ConnectionSettings::ProductMasterKey, "DSN=User-Master", "sqlite:/srv/plant-master.db",
         "DSN=MAIN-Acess"},
        {ConnectionSettings::LoginTimeoutKey, "7", "8", "15"},
        {StatementBound, "70", "80", "30"},
    };
    // The values index `names` below, so both must keep the same order.
    enum State
    {
        Absent,
        Empty,
        Set,
        OtherKey
    };
    const char* const names[] = {"absent", "empty", "set", "only another key"};
    for (const auto& k : keys) {
        // Builds the contents of one file for one state. `empty` is a parameter because the two
        // files write emptiness differently: nothing for the user's, two blanks for the machine's,
        // so blanks alone must count as empty too.
        const auto layer = [&](State state, const QString& value, const QString& empty) {
            switch (state) {
            case Absent:
                return Values{};
            case Empty:
                return Values{{k.key, empty}};
            case Set:
                return Values{{k.key, value}};
            case OtherKey:
                break;
            }
            // The file exists and has an entry, but not the key under test. This tells a missing
            // key from a missing file.
            return Values{{QStringLiteral("Other"), QStringLiteral("1")}};
        };
        // Four user states by three machine states give 12 rows for each key, 60 for the five
        // keys.
        for (const State user : {Absent, Empty, Set, OtherKey}) {
            for (const State machine : {Absent, Empty, Set}) {
                // Only a set key decides. With the user's empty and the machine's set, fromUser is
                // false and fromMachine true, so the row expects the machine's value and
                // SettingSource::Machine; with neither set it expects the fallback and Default.
                const bool fromUser = user == Set;
                const bool fromMachine = !fromUser && machine == Set;
                QTest::addRow("%s: user's %s, machine's %s", qPrintable(k.key), names[user],
                              names[machine])
                    << k.key << layer(user, k.user, QString()) << layer(machine, k.machine, "  ")
                    << (fromUser      ? k.user
                        : fromMachine ? k.machine
                                      : k.fallback)
                    << (fromUser      ? SettingSource::User
                        : fromMachine ? SettingSource::Machine
                                      : SettingSource::Default);
            }
        }
    }
}

void TestSettingsLayers::layers()
{
    QFETCH(QString, key);
    QFETCH(Values, user);
    QFETCH(Values, machine);
    QFETCH(QString, value);
    const ConnectionSettings settings = open(user, machine);
    // An absent file or an empty key is no problem to report, so this holds for every row.
    QCOMPARE(settings.problem(), QString());
    // The two time limits are read as numbers through bounds(); the other keys are connection
    // strings.
    if (key == ConnectionSettings::LoginTimeoutKey)
        QCOMPARE(settings.bounds().loginSeconds, value.toInt());
    else if (key == StatementBound)
        QCOMPARE(settings.bounds().statementSeconds, value.toInt());
    else
        QCOMPARE(settings.connectionString(key), value);
    QTEST(settings.source(key), "source");
}

// "erp" is the finished string, and "serverSource" the layer whose server went into it. Where the
// string does not take a server, the source is Default even though the machine's file sets one.
void TestSettingsLayers::erpServer_data()
{
    QTest::addColumn<Values>("user");
    QTest::addColumn<Values>("machine");
    QTest::addColumn<QString>("erp");
    QTest::addColumn<SettingSource>("serverSource");

    // Three starting points: no Server key at all, a Server key with an empty value, and a server
    // already named.
    const QString tds = QStringLiteral("Driver={FreeTDS};Database=A01;UID=sa1;TDS_Version=7.4");
    const QString sqlServer = QStringLiteral("Driver={SQL Server};Server=;Database=A01;UID=sa1");
    const QString named = QStringLiteral("Driver={FreeTDS};Server=user.lan;Database=A01");
    const Values plant{{Server, QStringLiteral("erp.plant.lan")}};
    QTest::newRow("machine's server into the user's string without one")
        << Values{{Erp, tds}} << plant
        << QStringLiteral("Driver={FreeTDS};Database=A01;UID=sa1;TDS_Version=7.4;"
                          "Server=erp.plant.lan")
        << SettingSource::Machine;
    // An empty Server= is filled where it stands, while in the row above the missing key is added
    // at the end. This driver takes the port behind a comma, so the setting goes in unchanged.
    QTest::newRow("machine's server and port, SQL Server's syntax")
        << Values{} << Values{{Erp, sqlServer}, {Server, QStringLiteral("10.1.2.3,1533")}}
        << QStringLiteral("Driver={SQL Server};Server=10.1.2.3,1533;Database=A01;UID=sa1")
        << SettingSource::Machine;
    // FreeTDS has a key of its own for the port, so "erp.plant.lan,1533" is split at the comma
    // into Server and Port.
    QTest::newRow("machine's server, FreeTDS's port key")
        << Values{{Erp, tds}} << Values{{Server, QStringLiteral("erp.plant.lan,1533")}}
        << QStringLiteral("Driver={FreeTDS};Database=A01;UID=sa1;TDS_Version=7.4;"
                          "Server=erp.plant.lan;Port=1533")
        << SettingSource::Machine;
    QTest::newRow("a string naming its server keeps it")
        << Values{{Erp, named}} << plant << named << SettingSource::Default;
    // The server belongs to the data source's definition, so the string counts as complete without
    // a Server key.
    QTest::newRow("a data source keeps its own server")
        << Values{{Erp, QStringLiteral("DSN=ERP")}} << plant << QStringLiteral("DSN=ERP")
        << SettingSource::Default;
    QTest::newRow("an SQLite file has no server")
        << Values{{Erp, QStringLiteral("sqlite:/srv/erp.db")}} << plant
        << QStringLiteral("sqlite:/srv/erp.db") << SettingSource::Default;
    // FreeTDS accepts these as other names for the server. Looking for "Server" alone would add a
    // second, competing one.
    for (const char* key : {"Servername", "Address", "Addr"}) {
        const QString own = QStringLiteral("Driver={FreeTDS};%1=erp-own;Database=A01").arg(key);
        QTest::addRow("FreeTDS's %s names a server", key)
            << Values{{Erp, own}} << plant << own << SettingSource::Default;
    }
    // The machine's setting has no port, so 2433 survives, but the Port key moves to the end,
    // behind Database. The comparison is of exact text, so this order matters.
    QTest::newRow("an empty server keeps its port")
        << Values{{Erp, QStringLiteral("Driver={FreeTDS};Server=;Port=2433;Database=A01")}} << plant
        << QStringLiteral("Driver={FreeTDS};Server=erp.plant.lan;Database=A01;Port=2433")
        << SettingSource::Machine;
    // With a port in the setting, 1533 replaces 2433 and the string still has a single Port key.
    QTest::newRow("the machine's port over a port in the string")
        << Values{{Erp, QStringLiteral("Driver={FreeTDS};Server=;Port=2433;Database=A01")}}
        << Values{{Server, QStringLiteral("erp.plant.lan,1533")}}
        << QStringLiteral("Driver={FreeTDS};Server=erp.plant.lan;Database=A01;Port=1533")
        << SettingSource::Machine;
    // The server obeys the same rule as the other keys: an empty one in the user's file does not
    // block the machine's.
    QTest::newRow("an empty user's server falls through to the machine's")
        << Values{{Server, QString()}, {Erp, tds}} << plant
        << tds + QStringLiteral(";Server=erp.plant.lan") << SettingSource::Machine;
    QTest::newRow("the user's server over the machine's")
        << Values{{Server, QStringLiteral("user.lan")}, {Erp, tds}} << plant
        << tds + QStringLiteral(";Server=user.lan") << SettingSource::User;
}

void TestSettingsLayers::erpServer()
{
    QFETCH(Values, user);
    QFETCH(Values, machine);
    const ConnectionSettings settings = open(user, machine);
    QTEST(settings.connectionString(Erp), "erp");
    // The source is asked for the server's key, not for the ERP string's, as the two may come from
    // different layers.
    QTEST(settings.source(Server), "serverSource");
}

void TestSettingsLayers::bounds_data()
{
    QTest::addColumn<Values>("user");
    QTest::addColumn<Values>("machine");
    QTest::addColumn<int>("statement");

    // The seconds are passed as text, so values out of range reach the reader just as a file would
    // hold them.
    const auto bound = [](const char* seconds) {
        return Values{{StatementBound, QString::fromLatin1(seconds)}};
    };
    QTest::newRow("machine's") << Values{} << bound("90") << 90;
    QTest::newRow("user's over machine's") << bound("20") << bound("90") << 20;
    // 3600 is the last value accepted and 3601, two rows down, the first refused.
    QTest::newRow("the largest") << bound("3600") << Values{} << 3600;
    // A value out of range is treated like an absent key: it is not clamped, and the next layer is
    // asked.
    QTest::newRow("user's zero falls through to the machine's") << bound("0") << bound("90") << 90;
    QTest::newRow("user's hour and a second falls through") << bound("3601") << bound("90") << 90;
    // In milliseconds this is 2147483000, which still fits 32 bits, so it takes the limit of 3600
    // to refuse it, not an overflow.
    QTest::newRow("user's 2147483 falls through") << bound("2147483") << bound("90") << 90;
    // Neither layer gives a usable value, -5 being below the range and 2147483647 above it, which
    // leaves the built-in 30.
    QTest::newRow("both out of range, the default") << bound("-5") << bound("2147483647") << 30;
}

void TestSettingsLayers::bounds()
{
    QFETCH(Values, user);
    QFETCH(Values, machine);
    const WaitBounds bounds = open(user, machine).bounds();
    QTEST(bounds.statementSeconds, "statement");
    // A statement limit, good or bad, must leave the login limit at its own default.
    QCOMPARE(bounds.loginSeconds, WaitBounds().loginSeconds);
}

// Each row names the source as well as the switch, because "off" alone cannot tell a layer that
// says off from one that says nothing.
void TestSettingsLayers::scannerMode_data()
{
    QTest::addColumn<Values>("user");
    QTest::addColumn<Values>("machine");
    QTest::addColumn<bool>("on");
    QTest::addColumn<SettingSource>("source");

    const auto scanner = [](const char* value) {
        return Values{{Scanner, QString::fromLatin1(value)}};
    };
    QTest::newRow("unset: off") << Values{} << Values{} << false << SettingSource::Default;
    QTest::newRow("machine's on") << Values{} << scanner("true") << true << SettingSource::Machine;
    QTest::newRow("machine's 1, as the installer's property")
        << Values{} << scanner("1") << true << SettingSource::Machine;
    QTest::newRow("user's off over machine's on")
        << scanner("false") << scanner("true") << false << SettingSource::User;
    // Spaces around the word and its case are ignored.
    QTest::newRow("user's TRUE, either case")
        << scanner(" TRUE ") << Values{} << true << SettingSource::User;
    // Text that is neither on nor off is treated as absent, not as off: the machine's "true"
    // decides.
    QTest::newRow("user's no switch falls through")
        << scanner("yes please") << scanner("true") << true << SettingSource::Machine;
    // The machine's 0 is a real answer, so the source is Machine and not Default, although both
    // would mean off.
    QTest::newRow("user's empty falls through")
        << scanner("") << scanner("0") << false << SettingSource::Machine;
}

void TestSettingsLayers::scannerMode()
{
    QFETCH(Values, user);
    QFETCH(Values, machine);
    const ConnectionSettings settings = open(user, machine);
    QTEST(settings.scannerMode(), "on");
    QTEST(settings.scannerModeSource(), "source");
}

void TestSettingsLayers::machinePath()
{
#ifdef Q_OS_WIN
    // The expected path is put together with forward slashes, while the variable normally holds
    // backslashes.
    const QString data = QDir::fromNativeSeparators(qEnvironmentVariable("PROGRAMDATA"));
    QVERIFY2(!data.isEmpty(), "PROGRAMDATA is not set");
    QCOMPARE(ConnectionSettings::defaultMachinePath(),
             data + QStringLiteral("/labelimport/labelimport.ini"));
#else
    // Kept to put the variable back at the end, since the environment is shared by the whole
    // process.
    const QByteArray saved = qgetenv("XDG_CONFIG_DIRS");
    const QString first = m_dir.filePath(QStringLiteral("xdg-first"));
    const QString second = m_dir.filePath(QStringLiteral("xdg-second"));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(first + ':' + second));
    // Neither directory holds a file yet, so the first in the list gives the path.
    QCOMPARE(ConnectionSettings::defaultMachinePath(), first + "/labelimport/labelimport.ini");
    // Now only the second directory has the file, and an existing file wins over an earlier
    // directory without one. The contents do not matter here.
    writeIni(second + "/labelimport/labelimport.ini", {{Server, QStringLiteral("x")}});
    QCOMPARE(ConnectionSettings::defaultMachinePath(), second + "/labelimport/labelimport.ini");
    qunsetenv("XDG_CONFIG_DIRS");
    // Without the variable the XDG standard's default directory, /etc/xdg, applies.
    QCOMPARE(ConnectionSettings::defaultMachinePath(),
             QStringLiteral("/etc/xdg/labelimport/labelimport.ini"));
    qputenv("XDG_CONFIG_DIRS", saved);
    // A null array means that the variable was not set at all. qputenv alone would leave it set
    // but empty, so it is removed again.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_DIRS");
#endif
}

// The registry layer beneath the machine-wide file, read as the programs read
// HKEY_LOCAL_MACHINE\Software\labelimport, here from a key of the test's own.
void TestSettingsLayers::registry()
{
#ifndef Q_OS_WIN
    QSKIP("the machine-wide registry key is Windows's");
#else
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\labelimport-test-layers");
    {
        // The block ends this object, and with it its writing, before the settings are read.
        // Clearing first drops values left by an interrupted run.
        QSettings registry(key, QSettings::NativeFormat);
        registry.clear();
        registry.setValue(Server, QStringLiteral("erp.plant.lan"));
        registry.setValue(ConnectionSettings::PrintQueueKey, QStringLiteral("DSN=Registry"));
        registry.setValue(ConnectionSettings::ProductMasterKey, QStringLiteral("DSN=Registry"));
        // Stored as a number, unlike the text around it, so the reader has to take both kinds.
        registry.setValue(StatementBound, 45);
        registry.setValue(Scanner, QStringLiteral("true"));
        registry.setValue(Erp, QString()); // empty: absent, the default
    }
    const QString machinePath = m_dir.filePath(QStringLiteral("registry/labelimport.ini"));
    // The one key set in both the file and the registry, with different values, to show that the
    // file wins.
    writeIni(machinePath, {{ConnectionSettings::ProductMasterKey, QStringLiteral("DSN=File")}});
    // none.ini is never written, so the user's layer is absent and the machine's two decide.
    const ConnectionSettings settings(m_dir.filePath(QStringLiteral("registry/none.ini")),
                                      machinePath, key);
    // Cleared before the first check, because a failing check returns from the function at once
    // and would leave the key behind. The checks below therefore rely on `settings` having read
    // its values already.
    QSettings(key, QSettings::NativeFormat).clear();

    QCOMPARE(settings.connectionString(ConnectionSettings::PrintQueueKey),
             QStringLiteral("DSN=Registry"));
    QCOMPARE(settings.source(ConnectionSettings::PrintQueueKey), SettingSource::MachineRegistry);
    QCOMPARE(settings.connectionString(ConnectionSettings::ProductMasterKey),
             QStringLiteral("DSN=File"));
    QCOMPARE(settings.source(ConnectionSettings::ProductMasterKey), SettingSource::Machine);
    // The empty ERP string in the registry falls back to the default, and the registry's server is
    // then put into that default.
    QVERIFY2(settings.connectionString(Erp).contains("Server=erp.plant.lan"),
             qPrintable(settings.connectionString(Erp)));
    QCOMPARE(settings.source(Server), SettingSource::MachineRegistry);
    // Putting a server into the string does not change where the string itself came from: the
    // server is from the registry, the string still the default.
    QCOMPARE(settings.source(Erp), SettingSource::Default);
    QCOMPARE(settings.bounds().statementSeconds, 45);
    QVERIFY(settings.scannerMode());
    QCOMPARE(settings.scannerModeSource(), SettingSource::MachineRegistry);
#endif
}

QTEST_GUILESS_MAIN(TestSettingsLayers)
#include "tst_settingslayers.moc"
