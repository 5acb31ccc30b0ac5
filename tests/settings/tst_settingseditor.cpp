// The settings editor on a real INI file, the real Secret Service and the real backends:
// what it shows, what saving writes (only the keys edited, others kept, owner-only file,
// the password in the credential store alone), the password kept, replaced and removed,
// and the connection test of what is on screen. No password ever reaches the INI file, a
// message or the program's output.
#include "ConnectionSettings.h"
#include "CredentialStore.h"
#include "EditorHarness.h"
#include "ErpSetting.h"
#include "FixtureSql.h"
#include "SettingsEditor.h"
#include "TestDatabases.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using Kind = EditorMessages::Kind;
Q_DECLARE_METATYPE(EditorMessages::Kind)

namespace {

const QString Service = QStringLiteral("labelimport-settings-test");

// An INI file with `keys` among keys and a section that a person added by hand.
QString iniWith(const QString& keys = {})
{
    return QStringLiteral("[General]\nNote=kept by hand\n%1\n[Station]\nWindow=1\n").arg(keys);
}

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestSettingsEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void load_data();
    void load();
    void save_data();
    void save();
    void refused_data();
    void refused();
    void passwordKeptReplacedRemoved();
    void connectionTest_data();
    void connectionTest();
    void realMessageBox();

private:
    std::unique_ptr<SettingsEditor> open();
    QString label(const char* name) const;
    void writeIni(const QString& text);

    CredentialStore m_store{Service};
    QTemporaryDir m_dir;
    QString m_ini;
    QString m_iniWritten; // by the test itself
    RecordedMessages m_messages;
    std::unique_ptr<SettingsEditor> m_editor;
    std::unique_ptr<CapturedOutput> m_output;
    QStringList m_secrets;
};

void TestSettingsEditor::initTestCase()
{
    m_ini = m_dir.filePath(QStringLiteral("labelimport.ini"));
    m_secrets << QStringLiteral("S3cret;pw}x") << QStringLiteral("Hand-Written-1")
              << QStringLiteral("Second-Pass-2") << QStringLiteral("Wrong-Password-9")
              << *testBackend(QStringLiteral("postgresql")).erpPassword;
}

void TestSettingsEditor::init()
{
    QFile::remove(m_ini);
    m_iniWritten.clear();
    m_store.remove(CredentialStore::ErpPasswordKey);
    m_messages.shown.clear();
    m_output = std::make_unique<CapturedOutput>();
}

void TestSettingsEditor::cleanup()
{
    m_editor.reset();
    const QByteArray output = m_output->finish();
    m_output.reset();
    for (const QString& secret : std::as_const(m_secrets)) {
        QVERIFY2(!output.contains(secret.toUtf8()), "a password in the program's output");
        QVERIFY2(m_iniWritten.contains(secret) || !fileText(m_ini).contains(secret),
                 "a password in the INI file");
        for (const auto& shown : std::as_const(m_messages.shown))
            QVERIFY2(!shown.text.contains(secret), qPrintable(shown.text));
    }
}

std::unique_ptr<SettingsEditor> TestSettingsEditor::open()
{
    return std::make_unique<SettingsEditor>(ConnectionSettings(m_ini), m_store, m_messages);
}

void TestSettingsEditor::writeIni(const QString& text)
{
    QFile file(m_ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    m_iniWritten = text;
}

QString TestSettingsEditor::label(const char* name) const
{
    return m_editor->findChild<QLabel*>(QLatin1String(name))->text();
}

void TestSettingsEditor::load_data()
{
    QTest::addColumn<QString>("ini");        // null: no file
    QTest::addColumn<QString>("stored");     // null: no password stored
    QTest::addColumn<QStringList>("fields"); // host, port, rest, password, queue, master
    QTest::addColumn<QString>("state");

    const QString erpDefault = QStringLiteral("Driver={FreeTDS};Database=A01;UID=sa1");
    QTest::newRow("no file: the defaults")
        << QString() << QString()
        << QStringList{"", "", erpDefault, "", "DSN=Label-Acess", "DSN=MAIN-Acess"}
        << "尚未儲存密碼";
    QTest::newRow("stored settings, unquoted, with a password in the store")
        << iniWith("ADOQuery1.ConnectionString=Driver={FreeTDS};Server=10.1.2.3;Port=1433;"
                   "Database=A01;UID=sa1\nADOQuery2.ConnectionString=sqlite:/srv/q.sqlite")
        << "S3cret;pw}x"
        << QStringList{"10.1.2.3", "1433", erpDefault, "", "sqlite:/srv/q.sqlite", "DSN=MAIN-Acess"}
        << "已有密碼";
    QTest::newRow("a password written into the file by hand")
        << "ADOQuery1.ConnectionString=\"Driver={FreeTDS};Server=erp;UID=sa1;PWD=Hand-Written-1\""
        << QString() << QStringList{"erp",
                                    "",
                                    "Driver={FreeTDS};UID=sa1",
                                    "Hand-Written-1",
                                    "DSN=Label-Acess",
                                    "DSN=MAIN-Acess"}
        << "明文密碼";
}

void TestSettingsEditor::load()
{
    QFETCH(QString, ini);
    QFETCH(QString, stored);
    QFETCH(QStringList, fields);
    QFETCH(QString, state);

    if (!ini.isNull())
        writeIni(ini);
    if (!stored.isNull())
        m_store.write(CredentialStore::ErpPasswordKey, stored);
    m_editor = open();

    const char* names[] = {"erpHost",     "erpPort",      "erpRest",
                           "erpPassword", "queueSetting", "masterSetting"};
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(field(m_editor.get(), names[i])->text(), fields.at(i));
    QCOMPARE(field(m_editor.get(), "erpPassword")->echoMode(), QLineEdit::Password);
    QVERIFY2(label("erpPasswordState").contains(state), qPrintable(label("erpPasswordState")));
    QVERIFY(label("iniPath").contains(m_ini));
    QVERIFY(m_messages.shown.isEmpty());
}

void TestSettingsEditor::save_data()
{
    // Typed texts: null leaves the field untouched.
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("typed"); // host, port, rest, password, queue, master
    QTest::addColumn<QStringList>("saved"); // the three keys' values; null: key absent
    QTest::addColumn<QString>("stored");    // null: no password stored

    const QString n;
    QTest::newRow("ERP server and password")
        << iniWith() << QStringList{"erp.plant.local", "1433", n, "S3cret;pw}x", n, n}
        << QStringList{"Driver={FreeTDS};Database=A01;UID=sa1;Server=erp.plant.local;Port=1433", n,
                       n}
        << "S3cret;pw}x";
    QTest::newRow("SQL Server's driver takes host,port")
        << iniWith()
        << QStringList{"10.0.0.7", "1433", "Driver={SQL Server};Database=A01;UID=sa1", n, n, n}
        << QStringList{"Driver={SQL Server};Database=A01;UID=sa1;Server=10.0.0.7,1433", n, n} << n;
    QTest::newRow("print queue and product master only")
        << iniWith() << QStringList{n, n, n, n, "sqlite:/srv/labels/queue.sqlite", "DSN=MAIN-Test"}
        << QStringList{n, "sqlite:/srv/labels/queue.sqlite", "DSN=MAIN-Test"} << n;
    QTest::newRow("nothing edited: nothing written")
        << iniWith() << QStringList{n, n, n, n, n, n} << QStringList{n, n, n} << n;
    QTest::newRow("server emptied")
        << iniWith("ADOQuery1.ConnectionString=\"Driver={FreeTDS};Server=erp;Port=1433;UID=sa1\"")
        << QStringList{"", "", n, n, n, n} << QStringList{"Driver={FreeTDS};UID=sa1", n, n} << n;
    QTest::newRow("a hand-written password moves to the store")
        << iniWith("ADOQuery1.ConnectionString=\"Driver={FreeTDS};Server=erp;UID=sa1;"
                   "PWD=Hand-Written-1\"")
        << QStringList{n, n, n, n, n, n} << QStringList{"Driver={FreeTDS};UID=sa1;Server=erp", n, n}
        << "Hand-Written-1";
}

void TestSettingsEditor::save()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, saved);
    QFETCH(QString, stored);

    writeIni(ini);
    m_editor = open();
    const char* names[] = {"erpHost",     "erpPort",      "erpRest",
                           "erpPassword", "queueSetting", "masterSetting"};
    QStringList shownBefore;
    for (int i = 0; i < typed.size(); ++i) {
        if (!typed.at(i).isNull())
            type(field(m_editor.get(), names[i]), typed.at(i));
        shownBefore << field(m_editor.get(), names[i])->text();
    }
    click(m_editor.get(), "saveButton");

    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown.at(0).kind, Kind::Information);
    QCOMPARE(m_messages.shown.at(0).text, QStringLiteral("設定已儲存。"));
    const ConnectionSettings settings(m_ini);
    const QString keys[] = {ConnectionSettings::ErpKey, ConnectionSettings::PrintQueueKey,
                            ConnectionSettings::ProductMasterKey};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(settings.contains(keys[i]), !saved.at(i).isNull());
        if (!saved.at(i).isNull())
            QCOMPARE(settings.connectionString(keys[i]), saved.at(i));
    }
    QVERIFY(fileText(m_ini).contains(QLatin1String("Note=kept by hand")));
    QVERIFY(fileText(m_ini).contains(QLatin1String("[Station]\nWindow=1")));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (saved != QStringList{QString(), QString(), QString()})
        QCOMPARE(QFile::permissions(m_ini) & others, QFileDevice::Permissions());
    for (const QString& secret : std::as_const(m_secrets))
        QVERIFY2(!fileText(m_ini).contains(secret), "a password left in the INI file");
    const std::optional<QString> inStore = m_store.read(CredentialStore::ErpPasswordKey);
    QCOMPARE(inStore.value_or(QString()), stored.isNull() ? QString() : stored);

    // What was on screen comes back, the password as stored, its field empty.
    m_editor = open();
    shownBefore[3] = QString();
    for (int i = 0; i < typed.size(); ++i)
        QCOMPARE(field(m_editor.get(), names[i])->text(), shownBefore.at(i));
}

void TestSettingsEditor::refused_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");

    QTest::newRow("port without host") << ""
                                       << "1433"
                                       << "伺服器位址";
    QTest::newRow("port out of range") << "erp"
                                       << "0"
                                       << "連接埠";
}

void TestSettingsEditor::refused()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, message);

    m_editor = open();
    type(field(m_editor.get(), "erpHost"), host);
    type(field(m_editor.get(), "erpPort"), port);
    type(field(m_editor.get(), "erpPassword"), QStringLiteral("S3cret;pw}x"));
    type(field(m_editor.get(), "queueSetting"), QStringLiteral("DSN=Other"));
    click(m_editor.get(), "saveButton");

    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown.at(0).kind, Kind::Error);
    QVERIFY2(m_messages.shown.at(0).text.contains(message),
             qPrintable(m_messages.shown.at(0).text));
    QVERIFY(!QFile::exists(m_ini));
    QVERIFY(!m_store.read(CredentialStore::ErpPasswordKey));
}

void TestSettingsEditor::passwordKeptReplacedRemoved()
{
    m_editor = open();
    QLineEdit* password = field(m_editor.get(), "erpPassword");
    const auto saveWith = [&](const QString& typed) {
        if (!typed.isEmpty())
            type(password, typed);
        click(m_editor.get(), "saveButton");
        return m_store.read(CredentialStore::ErpPasswordKey).value_or(QStringLiteral("<none>"));
    };
    QCOMPARE(saveWith(QStringLiteral("S3cret;pw}x")), QStringLiteral("S3cret;pw}x"));
    QVERIFY(password->text().isEmpty());
    QVERIFY(label("erpPasswordState").contains(QStringLiteral("已有密碼")));
    QCOMPARE(saveWith(QString()), QStringLiteral("S3cret;pw}x"));
    QCOMPARE(saveWith(QStringLiteral("Second-Pass-2")), QStringLiteral("Second-Pass-2"));

    click(m_editor.get(), "erpRemovePassword");
    QVERIFY(!m_store.read(CredentialStore::ErpPasswordKey));
    QVERIFY(label("erpPasswordState").contains(QStringLiteral("尚未儲存密碼")));
    QCOMPARE(m_messages.shown.size(), 4);
    QCOMPARE(m_messages.shown.last().text, QStringLiteral("已自憑證儲存區移除 ERP 密碼。"));
    QVERIFY(!QFile::exists(m_ini));
}

void TestSettingsEditor::connectionTest_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("source");  // "erp", "queue", "master"
    QTest::addColumn<QString>("setting"); // empty: the backend's own
    QTest::addColumn<QString>("typed");   // the password typed; empty: none
    QTest::addColumn<bool>("stored");     // the backend's password in the store
    QTest::addColumn<QString>("damage");  // SQL run on that database first
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("fragments");

    const QString pg = QStringLiteral("postgresql");
    const QString right = *testBackend(pg).erpPassword;
    const QStringList passed{"驅動程式：psqlodbcw.so", "資料表「MOCTA」：存在，用到的 3 個欄位",
                             "「許功蓋 列印品名測試」原樣傳回", "結果：通過"};
    QTest::newRow("ERP with the typed password, not saved")
        << pg << "erp" << QString() << right << false << QString() << Kind::Information << passed;
    QTest::newRow("ERP with the stored password when the field is empty")
        << pg << "erp" << QString() << QString() << true << QString() << Kind::Information
        << passed;
    QTest::newRow("a wrong typed password goes before the stored one")
        << pg << "erp" << QString() << "Wrong-Password-9" << true << QString() << Kind::Error
        << QStringList{"無法連線", "password authentication failed", "結果：未通過"};
    QTest::newRow("ERP server unreachable")
        << pg << "erp" << unreachableErpSetting() << QString() << false << QString() << Kind::Error
        << QStringList{"無法連線", "[FreeTDS]", "結果：未通過"};
    QTest::newRow("print queue through its ODBC data source")
        << "sqlite-odbc"
        << "queue" << QString() << QString() << false << QString() << Kind::Information
        << QStringList{"ADOQuery2", "sqlite3odbc.so", "資料表「列印」：存在，用到的 11 個欄位"};
    QTest::newRow("product master without its table")
        << "sqlite-file"
        << "master" << QString() << QString() << false << "DROP TABLE \"MAIN\"" << Kind::Error
        << QStringList{"ADOQuery3", "資料表「MAIN」：找不到。", "no such table: MAIN"};
    QTest::newRow("product master lacking a column")
        << pg << "master" << QString() << QString() << false << "ALTER TABLE \"MAIN\" DROP \"F27\""
        << Kind::Error << QStringList{"資料表「MAIN」：缺少欄位 F27。", "F27"};
}

void TestSettingsEditor::connectionTest()
{
    QFETCH(QString, backend);
    QFETCH(QString, source);
    QFETCH(QString, setting);
    QFETCH(QString, typed);
    QFETCH(bool, stored);
    QFETCH(QString, damage);
    QFETCH(Kind, kind);
    QFETCH(QStringList, fragments);

    const Backend databases = testBackend(backend);
    resetDatabases(databases);
    const QString own = source == QLatin1String("erp")     ? databases.erp
                        : source == QLatin1String("queue") ? databases.queue
                                                           : databases.master;
    if (!damage.isEmpty())
        FixtureSql(own).exec(damage);
    if (setting.isEmpty())
        setting = own;
    if (stored)
        m_store.write(CredentialStore::ErpPasswordKey, *databases.erpPassword);

    m_editor = open();
    if (source == QLatin1String("erp")) {
        const ErpSetting erp = ErpSetting::split(setting);
        type(field(m_editor.get(), "erpHost"), erp.host);
        type(field(m_editor.get(), "erpPort"), erp.port);
        type(field(m_editor.get(), "erpRest"), erp.rest);
        if (!typed.isEmpty())
            type(field(m_editor.get(), "erpPassword"), typed);
    } else {
        type(field(m_editor.get(), qPrintable(source + QLatin1String("Setting"))), setting);
    }
    click(m_editor.get(), qPrintable(source + QLatin1String("Test")));

    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown.at(0).kind, kind);
    QCOMPARE(m_messages.shown.at(0).title, QStringLiteral("連線測試"));
    for (const QString& fragment : fragments)
        QVERIFY2(m_messages.shown.at(0).text.contains(fragment),
                 qPrintable(m_messages.shown.at(0).text));
    QVERIFY(!QFile::exists(m_ini));
    QCOMPARE(m_store.read(CredentialStore::ErpPasswordKey).has_value(), stored);
}

void TestSettingsEditor::realMessageBox()
{
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        QTest::keyClick(box, Qt::Key_Return);
    });
    MessageBoxMessages().show(Kind::Error, QStringLiteral("連線測試"),
                              QStringLiteral("結果：未通過。"));
    QCOMPARE(title, QStringLiteral("連線測試"));
    QCOMPARE(text, QStringLiteral("結果：未通過。"));
    QCOMPARE(icon, QMessageBox::Critical);
}

QTEST_MAIN(TestSettingsEditor)
#include "tst_settingseditor.moc"
