// The editor's connection test against the real backends, with what is on screen and not
// saved: one report per click, naming the driver, the table and what is missing, the
// Chinese round trip and the driver's own message, whether the looked-up columns are
// indexed; nothing written. And the station's data sources use what the editor saved.
#include "ConnectionSettings.h"
#include "DataSources.h"
#include "EditorHarness.h"
#include "FixtureSql.h"
#include "Statements.h"
#include "TestDatabases.h"

#include <QtTest>

using Kind = EditorMessages::Kind;

class TestEditorConnectionTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls these two around each data row, so a row begins with no INI file and no stored
    // password, and ends with the check for leaked secrets.
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void connectionTest_data();
    void connectionTest();
    void stationLooksUpAfterSave();

private:
    // Both passwords that the ERP rows type or store, so finish() looks for the rejected one as
    // well as the right one.
    EditorFixture f{{"Wrong-Password-9", *testBackend(QStringLiteral("postgresql")).erpPassword}};
};

void TestEditorConnectionTest::connectionTest_data()
{
    // Each row streams eight values in this column order, and connectionTest() fetches them by
    // these names, so a new or renamed column has to be changed in all three places.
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
    // The Error kind proves which password was used: with the stored one, this row would pass as
    // the row above does.
    QTest::newRow("a wrong typed password goes before the stored one")
        << pg << "erp" << QString() << "Wrong-Password-9" << true << QString() << Kind::Error
        << QStringList{"無法連線", "password authentication failed", "結果：未通過"};
    QTest::newRow("ERP server unreachable")
        << pg << "erp" << unreachableErpSetting() << QString() << false << QString() << Kind::Error
        << QStringList{"無法連線", "[FreeTDS]", "結果：未通過"};
    // The server is unreachable here too, so the report must carry the warning as well as the
    // connection failure.
    QTest::newRow("ERP through FreeTDS at a clear-text TDS version")
        << pg << "erp" << unreachableErpSetting() + QStringLiteral(";TDS_Version=5.0") << QString()
        << false << QString() << Kind::Error
        << QStringList{"警告：TDS_Version=5.0 會以明文傳送帳號與密碼", "無法連線", "結果：未通過"};
    QTest::newRow("ERP through FreeTDS that only requests encryption")
        << pg << "erp" << unreachableErpSetting() + QStringLiteral(";Encryption=request")
        << QString() << false << QString() << Kind::Error
        << QStringList{"警告：Encryption=request 時", "無法連線", "結果：未通過"};
    QTest::newRow("print queue through its ODBC data source")
        << "sqlite-odbc"
        << "queue" << QString() << QString() << false << QString() << Kind::Information
        << QStringList{"列印佇列", "sqlite3odbc.so", "資料表「列印」：存在，用到的 11 個欄位"};
    QTest::newRow("product master without its table")
        << "sqlite-file"
        << "master" << QString() << QString() << false << "DROP TABLE \"MAIN\"" << Kind::Error
        << QStringList{"產品主檔", "資料表「MAIN」：找不到。", "no such table: MAIN"};
    QTest::newRow("product master lacking a column")
        << pg << "master" << QString() << QString() << false << "ALTER TABLE \"MAIN\" DROP \"F27\""
        << Kind::Error << QStringList{"資料表「MAIN」：缺少欄位 F27。", "F27"};
    // A missing index is advice and no failure: the kind stays Information and the result is a
    // pass, with the SQL to run included in the text.
    QTest::newRow("print queue without its index: the statement for the administrator")
        << pg << "queue" << QString() << QString() << false << QString() << Kind::Information
        << QStringList{
               "索引：查詢用的欄位 品名、LotNo 沒有索引",
               "\n    CREATE INDEX \"IX_列印_品名_LotNo\" ON \"列印\" (\"品名\", \"LotNo\");",
               "結果：通過"};
    // Here `damage` adds something instead of removing it: the index that the report must then
    // name.
    QTest::newRow("product master with its index")
        << "sqlite-file"
        << "master" << QString() << QString() << false
        << "CREATE INDEX \"ix_f01\" ON \"MAIN\" (\"F01\")" << Kind::Information
        << QStringList{"索引：查詢用的欄位 F01 有索引「ix_f01」。", "結果：通過"};
}

void TestEditorConnectionTest::connectionTest()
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
    // Undoes an earlier row's damage. One row drops MAIN from sqlite-file, for example, and a
    // later one creates an index on MAIN there.
    resetDatabases(databases);
    const QString own = source == QLatin1String("erp")     ? databases.erp
                        : source == QLatin1String("queue") ? databases.queue
                                                           : databases.master;
    if (!damage.isEmpty())
        FixtureSql(own).exec(damage);
    // A row with an empty setting still types one: "queue" on postgresql, for instance, types
    // databases.queue.
    if (setting.isEmpty())
        setting = own;
    if (stored)
        f.store.write(CredentialStore::ErpPasswordKey, *databases.erpPassword);

    SettingsEditor* editor = f.open();
    if (source == QLatin1String("erp")) {
        f.typeErp(setting);
        if (!typed.isEmpty())
            type(field(editor, "erpPassword"), typed);
    } else {
        // Widget names are built from the source: "queue" gives the field queueSetting and the
        // button queueTest.
        type(field(editor, qPrintable(source + QLatin1String("Setting"))), setting);
    }
    click(editor, qPrintable(source + QLatin1String("Test")));

    // The report must have been shown by the time click() returns, since nothing here waits for
    // it.
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown.at(0).kind, kind);
    QCOMPARE(f.messages.shown.at(0).title, QStringLiteral("連線測試"));
    // Fragments may stand anywhere in the text; their order is not checked.
    for (const QString& fragment : fragments)
        QVERIFY2(f.messages.shown.at(0).text.contains(fragment),
                 qPrintable(f.messages.shown.at(0).text));
    QVERIFY(!QFile::exists(f.ini));
    // Equality with `stored` covers both directions: a typed password was not saved, and a stored
    // one was not removed. In the first row a password is typed and `stored` is false, so the
    // store must still have none.
    QCOMPARE(f.store.read(CredentialStore::ErpPasswordKey).has_value(), stored);
}

// A new ERP server and its password, set with the editor alone, are what the station's
// data sources then use.
void TestEditorConnectionTest::stationLooksUpAfterSave()
{
    const Backend postgres = testBackend(QStringLiteral("postgresql"));
    resetDatabases(postgres);
    addOrder(postgres, QStringLiteral("A1X150001"), QStringLiteral("許功蓋RT1"), 36.0);

    SettingsEditor* editor = f.open();
    f.typeErp(postgres.erp);
    type(field(editor, "erpPassword"), *postgres.erpPassword);
    click(editor, "saveButton");
    // With the editor gone, the station can work from nothing but what was saved.
    f.editor.reset();

    // No machine-wide path is given, so the server has to come from the INI file the editor saved,
    // and the password from f.store.
    DataSources station(ConnectionSettings(f.ini, QString(), QString()), f.store);
    const OrderLookup found = LookupOrder(station.ADOQuery1, QStringLiteral("A1X150001"));
    QCOMPARE(found.rowCount, 1);
    QCOMPARE(found.first.productName.trimmed(), QStringLiteral("許功蓋RT1"));
    // The 36.0 put in by addOrder() has to come back as the whole number 36.
    QCOMPARE(PlannedQuantity(station.ADOQuery1), 36);
}

// The editor is made of widgets and needs the application object that this macro creates before
// running the tests.
QTEST_MAIN(TestEditorConnectionTest)
#include "tst_editorconnectiontest.moc"
