// A data source's life on every backend: it connects at its first statement, keeps the
// connection for the next ones, and closing it, however often, ends only the open result.

#include "DataSource.h"
#include "DatabaseFailure.h"
#include "Statements.h"
#include "TestDatabases.h"

#include <QtTest>

// Runs each test once per backend, with the rows that backends_data() makes from testBackends(). A
// test builds its DataSource from the row's connection strings, sends statements through the
// helpers or select(), and watches isConnected(), the row count and the field readers. Tests that
// send statements reset the databases first, so the counts they expect start from nothing.
class TestDataSource : public QObject
{
    Q_OBJECT

private slots:
    void backends_data();
    // Qt Test finds a test's rows by the name with _data added, so each test needs a forwarder of
    // its own.
    void closeBeforeAnyStatement_data() { backends_data(); }
    void closeBeforeAnyStatement();
    void closeTwiceAfterSelect_data() { backends_data(); }
    void closeTwiceAfterSelect();
    void connectionKeptAcrossStatements_data() { backends_data(); }
    void connectionKeptAcrossStatements();
    void failedStatementDropsConnection_data() { backends_data(); }
    void failedStatementDropsConnection();
};

void TestDataSource::backends_data()
{
    QTest::addColumn<Backend>("backend");
    for (const Backend& backend : testBackends())
        QTest::newRow(qPrintable(backend.name)) << backend;
}

void TestDataSource::closeBeforeAnyStatement()
{
    QFETCH(Backend, backend);
    DataSource erp(QStringLiteral("ADOQuery1"), backend.erp, backend.erpPasswordSource());
    erp.close();
    erp.close();
    // Neither building the source nor closing it opens a connection, so this test needs no reset.
    QVERIFY(!erp.isConnected());
    // With no result open the readers give 0 or an empty string instead of failing.
    QCOMPARE(erp.rowCount(), 0);
    QCOMPARE(erp.fieldText(QStringLiteral("品名")), QString());
    QCOMPARE(erp.fieldInteger(QStringLiteral("預計產量")), 0);
}

void TestDataSource::closeTwiceAfterSelect()
{
    QFETCH(Backend, backend);
    resetDatabases(backend);
    addOrder(backend, QStringLiteral("PA115A001"), QStringLiteral("PP-A"), 100.0);
    DataSource erp(QStringLiteral("ADOQuery1"), backend.erp, backend.erpPasswordSource());
    QCOMPARE(LookupOrder(erp, QStringLiteral("PA115A001")).rowCount, 1);

    erp.close();
    erp.close();
    QCOMPARE(erp.rowCount(), 0);
    QCOMPARE(erp.fieldText(QStringLiteral("品名")), QString());
    QCOMPARE(erp.fieldInteger(QStringLiteral("預計產量")), 0);
    // The same object answers again after both closes, with the product name addOrder() stored.
    QCOMPARE(LookupOrder(erp, QStringLiteral("PA115A001")).first.productName,
             QStringLiteral("PP-A"));
}

void TestDataSource::connectionKeptAcrossStatements()
{
    QFETCH(Backend, backend);
    resetDatabases(backend);
    // Declared before the source whose callback holds it by reference, so it outlives that source.
    int logins = 0;
    DataSource erp(QStringLiteral("ADOQuery1"), backend.erp, [&] {
        ++logins;
        return backend.erpPassword;
    });
    DataSource master(QStringLiteral("ADOQuery3"), backend.master);
    QVERIFY(!master.isConnected());

    // Nothing was added, so the lookups find no rows; only the statements matter. A source that
    // connected anew for each would count 3 logins on ODBC, not 1.
    for (int i = 0; i < 3; ++i) {
        LookupOrder(erp, QStringLiteral("PA115A001"));
        ProductKnown(master, QStringLiteral("PP-A"));
    }
    QVERIFY(erp.isConnected());
    QVERIFY(master.isConnected());
    // The password is asked for at a login, and only for an ODBC connection string.
    QCOMPARE(logins, backend.erp.startsWith(QLatin1String("sqlite:")) ? 0 : 1);
}

void TestDataSource::failedStatementDropsConnection()
{
    QFETCH(Backend, backend);
    resetDatabases(backend);
    DataSource master(QStringLiteral("ADOQuery3"), backend.master);
    QCOMPARE(ProductKnown(master, QStringLiteral("PP-A")), 0);
    // Connected before the failure, so the lost connection below can only come from the failed
    // statement.
    QVERIFY(master.isConnected());

    const Statement missingTable{QStringLiteral("SELECT {F01} FROM {MAIN_MISSING}"),
                                 {QStringLiteral("F01")}};
    QVERIFY_THROWS_EXCEPTION(DatabaseFailure, master.select(missingTable, {}));
    QVERIFY(!master.isConnected());
    // The failed select leaves no earlier row count behind.
    QCOMPARE(master.rowCount(), 0);

    // Still usable: the next statement connects afresh.
    AddProduct(master, QStringLiteral("PP-A"), QStringLiteral("PA115A001"),
               QStringLiteral("2026/01/15"), QStringLiteral("2026/04/15"), QStringLiteral("新材"),
               QStringLiteral("A"));
    // The count was 0 at the start, so this 1 is the row added over the new connection.
    QCOMPARE(ProductKnown(master, QStringLiteral("PP-A")), 1);
}

QTEST_GUILESS_MAIN(TestDataSource)
#include "tst_datasource.moc"
