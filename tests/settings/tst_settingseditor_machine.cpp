// The settings editor over the machine-wide layer: where each setting shown comes from, a
// settings file that cannot be used shown above the settings, and the machine-wide file
// edited on its own (labelimport-settings --machine): readable by every user, never a
// password, the user's file and credential store untouched.
#include "ConnectionSettings.h"
#include "EditorHarness.h"
#include "SettingsFile.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// Qt Test calls init() before and cleanup() after every data row, also when a check fails, so each
// row gets a started fixture. The _data functions run before init(), so they can use only what the
// fixture holds from its construction.
class TestSettingsEditorMachine : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void sources_data();
    void sources();
    void savesOnlyWhatWasTyped_data();
    void savesOnlyWhatWasTyped();
    void machineWide();

private:
    EditorFixture f{{"S3cret;pw}x", "Machine-Pass-3"}};
};

// Null and empty differ in the file columns: a null text leaves the file out, while an empty one
// would still be written.
void TestSettingsEditorMachine::sources_data()
{
    QTest::addColumn<QString>("user");    // null: no file
    QTest::addColumn<QString>("machine"); // null: no file; "/": a folder in its place
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("sources"); // ERP, print queue, product master
    QTest::addColumn<QString>("problem");     // a fragment; empty: none shown

    // The server stands inside the whole ERP string here, so the expected host plant.lan has to be
    // split out of that string and not read from ErpServer.
    const QString machineErp =
        QStringLiteral("ADOQuery1.ConnectionString=\"Driver={FreeTDS};Server=plant.lan;"
                       "Database=A01;UID=sa1\"\n");
    // One value comes from each layer: the ERP from the machine's file, the queue from the user's,
    // and the product master from neither.
    QTest::newRow("user's, machine's and the default")
        << "[General]\nADOQuery2.ConnectionString=DSN=User-Queue\n"
        << "[General]\n" + machineErp << "plant.lan"
        << QStringList{"來源：全機設定檔", "來源：使用者設定檔", "來源：預設值"} << QString();
    // Both files name the same key, so only the order of the layers decides. No host is expected,
    // since neither file gives a server.
    QTest::newRow("the user's over the machine's")
        << "[General]\nADOQuery3.ConnectionString=DSN=User-Master\n"
        << "[General]\nADOQuery3.ConnectionString=DSN=Plant-Master\n"
        << QString() << QStringList{"來源：預設值", "來源：預設值", "來源：使用者設定檔"}
        << QString();
    // The ERP string itself is still the default and only its server comes from the machine's
    // file, hence the label that names both origins.
    QTest::newRow("the machine's ErpServer in the default string")
        << QString() << "[General]\nErpServer=erp.plant.lan\n"
        << "erp.plant.lan"
        << QStringList{"來源：預設值，伺服器取自全機設定檔（ErpServer）", "來源：預設值",
                       "來源：預設值"}
        << QString();
    // The unusable machine-wide path must not cost the user's own file its effect: the queue still
    // comes from there, and the other two fall back to defaults. The expected text is built before
    // init(), so f.machineIni must already hold the path that the test uses later.
    QTest::newRow("a folder in the machine file's place")
        << "[General]\nADOQuery2.ConnectionString=DSN=User-Queue\n"
        << "/" << QString() << QStringList{"來源：預設值", "來源：使用者設定檔", "來源：預設值"}
        << "全機設定檔 " + QDir::toNativeSeparators(f.machineIni) + " 無法使用：它是資料夾";
}

void TestSettingsEditorMachine::sources()
{
    QFETCH(QString, user);
    QFETCH(QString, machine);
    QFETCH(QStringList, sources);
    QFETCH(QString, problem);
    if (!user.isNull())
        f.writeIni(user);
    // A directory made at the file's own path exists but cannot be read as settings. It has to be
    // there before the editor is opened, because the labels are compared without a reload.
    if (machine == QLatin1String("/"))
        QVERIFY(QDir().mkpath(f.machineIni));
    else if (!machine.isNull())
        f.writeMachineIni(machine);

    SettingsEditor* editor = f.open();
    // A child of a window not yet shown reports isVisible() as false, so the check of the problem
    // label below depends on this call.
    editor->show();
    // A value from beneath is a hint, not the field's text.
    const QLineEdit* host = field(editor, "erpHost");
    // QTEST fetches the "host" column by itself, so it has no QFETCH above.
    QTEST(host->text().isEmpty() ? host->placeholderText() : host->text(), "host");
    QCOMPARE((QStringList{f.label("erpSource"), f.label("queueSource"), f.label("masterSource")}),
             sources);
    const QLabel* shown = editor->findChild<QLabel*>(QStringLiteral("settingsProblem"));
    QCOMPARE(shown->isVisible(), !problem.isEmpty());
    // Every text contains the empty fragment, so in rows without a problem only the visibility
    // check above can fail.
    QVERIFY2(shown->text().contains(problem), qPrintable(shown->text()));
    QVERIFY(f.label("iniPath").contains(QDir::toNativeSeparators(f.machineIni)));
}

namespace {

// How the ERP string in effect names a typed port: FreeTDS's own key, or SQL Server's driver
// after the host.
#ifdef Q_OS_WIN
const QString TypedPort = QStringLiteral("Server=10.1.2.3,1533");
#else
const QString TypedPort = QStringLiteral("Port=1533");
#endif

} // namespace

// The test checks all four keys, so a key left out of "written" is expected to be absent from the
// user's file, not merely ignored.
void TestSettingsEditorMachine::savesOnlyWhatWasTyped_data()
{
    QTest::addColumn<QString>("user");        // the user's file before; null: none
    QTest::addColumn<QString>("machine");     // the machine-wide file
    QTest::addColumn<QStringList>("typed");   // pairs: field, text ("" clears it)
    QTest::addColumn<QStringList>("written"); // pairs: key, value in the user's file after
    QTest::addColumn<QString>("erp");         // a part of the ERP string in effect after

    // The default string without its empty server part: "A=1;Server=;B=2" would become "A=1;B=2".
    // This is the form the ERP string takes when no server is pinned in it.
    const QString rest = ConnectionSettings::defaultValue(ConnectionSettings::ErpKey)
                             .replace(QLatin1String("Server=;"), QString());
    // It gives a server but no ERP string, so the string in effect is the default one, or the
    // user's, completed with that server.
    const QString plant = QStringLiteral("[General]\nErpServer=erp.plant.lan\n"
                                         "ADOQuery2.ConnectionString=DSN=Plant-Queue\n"
                                         "ADOQuery3.ConnectionString=DSN=Plant-Master\n");
    const QString erp = ConnectionSettings::ErpKey;
    const QString server = ConnectionSettings::ErpServerKey;
    const QString queue = ConnectionSettings::PrintQueueKey;
    const QString master = ConnectionSettings::ProductMasterKey;

    QTest::newRow("nothing typed: nothing written")
        << QString() << plant << QStringList{} << QStringList{} << "Server=erp.plant.lan";
    // The saved string carries no Server, so the machine's ErpServer still fills it in and the
    // user keeps following that setting.
    QTest::newRow("the ERP's rest edited: no server pinned")
        << QString() << plant << QStringList{"erpRest", rest + ";ClientCharset=UTF-8"}
        << QStringList{erp, rest + ";ClientCharset=UTF-8"} << "Server=erp.plant.lan";
    // A host alone goes into the short server key. Writing a whole ERP string would also fix the
    // default's other parts in the user's file.
    QTest::newRow("a host typed: the user's ErpServer")
        << QString() << plant << QStringList{"erpHost", "erp.user.lan"}
        << QStringList{server, "erp.user.lan"} << "Server=erp.user.lan";
    // Host and port share one value, joined by a comma, and the string in effect must then carry
    // the port in the form the platform's driver takes.
    QTest::newRow("a host and a port typed")
        << QString() << plant << QStringList{"erpHost", "10.1.2.3", "erpPort", "1533"}
        << QStringList{server, "10.1.2.3,1533"} << TypedPort;
    // Once the rest is written too, the host joins it at the end and ErpServer stays absent. The
    // value is compared exactly, so the position of Server counts.
    QTest::newRow("a host typed with the rest: one string")
        << QString() << plant
        << QStringList{"erpHost", "erp.user.lan", "erpRest", rest + ";ClientCharset=UTF-8"}
        << QStringList{erp, rest + ";ClientCharset=UTF-8;Server=erp.user.lan"}
        << "Server=erp.user.lan";
    QTest::newRow("the print queue typed")
        << QString() << plant << QStringList{"queueSetting", "DSN=User-Queue"}
        << QStringList{queue, "DSN=User-Queue"} << "Server=erp.plant.lan";
    QTest::newRow("the product master typed")
        << QString() << plant << QStringList{"masterSetting", "DSN=User-Master"}
        << QStringList{master, "DSN=User-Master"} << "Server=erp.plant.lan";
    // Both of the user's keys must go rather than stay as empty values, which lets the machine's
    // server come through again.
    QTest::newRow("a field cleared: its key removed")
        << "[General]\nADOQuery2.ConnectionString=DSN=User-Queue\nErpServer=erp.user.lan\n"
        << plant << QStringList{"queueSetting", "", "erpHost", ""} << QStringList{}
        << "Server=erp.plant.lan";
}

// With machine-wide values present, the editor shows them as hints and writes into the
// user's file only what was typed.
void TestSettingsEditorMachine::savesOnlyWhatWasTyped()
{
    QFETCH(QString, user);
    QFETCH(QString, machine);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, written);
    QFETCH(QString, erp);
    if (!user.isNull())
        f.writeIni(user);
    f.writeMachineIni(machine);
    SettingsEditor* editor = f.open();
    editor->show();
    // Only rows without a user's file can expect empty fields here; the row with one has its own
    // host and queue.
    if (user.isNull()) {
        QCOMPARE(field(editor, "erpHost")->text(), QString());
        QCOMPARE(field(editor, "erpHost")->placeholderText(), QStringLiteral("erp.plant.lan"));
        QCOMPARE(field(editor, "queueSetting")->text(), QString());
        QCOMPARE(field(editor, "queueSetting")->placeholderText(),
                 QStringLiteral("DSN=Plant-Queue"));
    }
    for (qsizetype i = 0; i + 1 < typed.size(); i += 2)
        type(field(editor, qPrintable(typed.at(i))), typed.at(i + 1));
    click(editor, "saveButton");
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY2(f.messages.shown.at(0).kind == EditorMessages::Kind::Information,
             qPrintable(f.messages.shown.at(0).text));

    // Reads the user's file without naming the machine-wide one, so an inherited value cannot pass
    // for a written one.
    const SettingsFile file(f.ini, QString());
    for (const QString& key :
         {ConnectionSettings::ErpKey, ConnectionSettings::ErpServerKey,
          ConnectionSettings::PrintQueueKey, ConnectionSettings::ProductMasterKey}) {
        // A key's value follows it in the list. For the typed host, ErpServer is found at 0 and
        // its value expected at 1; the other keys give -1 and must have no value.
        const qsizetype at = written.indexOf(key);
        QCOMPARE(file.value(key),
                 at < 0 ? std::nullopt : std::optional<QString>(written.at(at + 1)));
    }
    // Both layers are read again from disk, so this checks what a later start would use.
    const ConnectionSettings after(f.ini, f.machineIni, QString());
    QVERIFY2(after.connectionString(ConnectionSettings::ErpKey).contains(erp),
             qPrintable(after.connectionString(ConnectionSettings::ErpKey)));
}

void TestSettingsEditorMachine::machineWide()
{
    f.writeMachineIni(QStringLiteral("[General]\nErpServer=erp.plant.lan\n"
                                     "ADOQuery2.ConnectionString=\"DSN=Plant-Queue\"\n"));
    // In this mode the machine's file is the one being edited, so its host appears as the field's
    // text, where the user's editor would show a hint.
    SettingsEditor* editor = f.open(true);
    editor->show();
    QVERIFY(editor->windowTitle().endsWith(QStringLiteral("（全機）")));
    QVERIFY(!field(editor, "erpPassword")->isEnabled());
    // isHidden() is true only for a widget hidden itself, so an unshown parent could not make this
    // pass.
    QVERIFY(editor->findChild<QPushButton*>(QStringLiteral("erpRemovePassword"))->isHidden());
    QCOMPARE(field(editor, "erpHost")->text(), QStringLiteral("erp.plant.lan"));
    QCOMPARE(f.label("queueSource"), QStringLiteral("來源：全機設定檔"));
    QVERIFY(f.label("iniPath").contains(QDir::toNativeSeparators(f.machineIni)));

    type(field(editor, "masterSetting"), QStringLiteral("DSN=Plant-Master"));
    click(editor, "saveButton");
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown.at(0).kind, EditorMessages::Kind::Information);

    // Read back without the user's file. Saving the untouched host must leave it in ErpServer and
    // not turn it into a full ERP string.
    const ConnectionSettings written = ConnectionSettings::machineWide(f.machineIni, QString());
    QCOMPARE(written.connectionString(ConnectionSettings::ProductMasterKey),
             QStringLiteral("DSN=Plant-Master"));
    QCOMPARE(written.source(ConnectionSettings::ErpServerKey), SettingSource::Machine);
    QVERIFY(!written.contains(ConnectionSettings::ErpKey));
    // The same open editor must name the new source after the save, without being opened again.
    QCOMPARE(f.label("masterSource"), QStringLiteral("來源：全機設定檔"));
    QVERIFY(!QFile::exists(f.ini));
    QVERIFY(!f.store.read(CredentialStore::ErpPasswordKey));
#ifndef Q_OS_WIN
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(f.machineIni).constData(), &status), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so exactly 0644
    // is required. The cast gives QCOMPARE two operands of one type.
    QCOMPARE(status.st_mode & 07777, mode_t(0644));
#endif

    // A password written into the machine-wide file by hand leaves it on the next save and
    // goes to no credential store.
    f.writeMachineIni(QStringLiteral("[General]\nADOQuery1.ConnectionString=\"Driver={FreeTDS};"
                                     "Server=plant.lan;UID=sa1;PWD=Machine-Pass-3\"\n"));
    editor = f.open(true);
    QVERIFY(field(editor, "erpPassword")->text().isEmpty());
    // The password is reported by the state label but not put into the field.
    QVERIFY(f.label("erpPasswordState").contains(QStringLiteral("明文密碼")));
    click(editor, "saveButton");
    QVERIFY(!f.machineIniText().contains(QStringLiteral("Machine-Pass-3")));
    // Only the password may go: the rest of the ERP string has to survive the save.
    QVERIFY(f.machineIniText().contains(QStringLiteral("Server=plant.lan")));
    QVERIFY(!f.store.read(CredentialStore::ErpPasswordKey));
}

QTEST_MAIN(TestSettingsEditorMachine)
#include "tst_settingseditor_machine.moc"
