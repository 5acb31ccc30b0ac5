// A connection kept from an earlier statement that went stale because the PostgreSQL server
// restarted meanwhile: the next statement still succeeds, and an insert is written once.

#include "DataSource.h"
#include "DatabaseFailure.h"
#include "Statements.h"
#include "TestDatabases.h"

#include <QThread>
#include <QtTest>

class TestStaleConnection : public QObject
{
    Q_OBJECT

private slots:
    void afterRestart_data();
    void afterRestart();

private:
    void run(const QString& statement, const Backend& pg, DataSource& erp, DataSource& queue,
             DataSource& master);
};

void TestStaleConnection::afterRestart_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("idleMs"); // after the restart, before the statement

    for (const char* statement : {"LookupOrder", "AddProduct", "QueueLabels"}) {
        QTest::addRow("%s right after the restart", statement)
            << QString::fromLatin1(statement) << 0;
        QTest::addRow("%s after idling", statement) << QString::fromLatin1(statement) << 1500;
    }
}

void TestStaleConnection::afterRestart()
{
    QFETCH(QString, statement);
    QFETCH(int, idleMs);

    const Backend pg = testBackend(QStringLiteral("postgresql"));
    resetDatabases(pg);
    addOrder(pg, QStringLiteral("PA115A001"), QStringLiteral("PP-A"), 100.0);
    DataSource erp(QStringLiteral("ADOQuery1"), pg.erp, pg.erpPasswordSource());
    DataSource queue(QStringLiteral("ADOQuery2"), pg.queue);
    DataSource master(QStringLiteral("ADOQuery3"), pg.master);

    // One statement each, so that every data source holds a connection.
    QCOMPARE(LookupOrder(erp, QStringLiteral("PA115A001")).rowCount, 1);
    QCOMPARE(QueueEntryExists(queue, QStringLiteral("PP-A"), QStringLiteral("PA115A001")), 0);
    QCOMPARE(ProductKnown(master, QStringLiteral("PP-A")), 0);
    QVERIFY(erp.isConnected() && queue.isConnected() && master.isConnected());

    restartPostgres();
    QThread::msleep(idleMs);

    try {
        run(statement, pg, erp, queue, master);
    } catch (const DatabaseFailure& failure) {
        QFAIL(qPrintable(failure.message()));
    }
}

void TestStaleConnection::run(const QString& statement, const Backend& pg, DataSource& erp,
                              DataSource& queue, DataSource& master)
{
    if (statement == QLatin1String("LookupOrder")) {
        const OrderLookup found = LookupOrder(erp, QStringLiteral("PA115A001"));
        QCOMPARE(found.rowCount, 1);
        QCOMPARE(PlannedQuantity(erp), 100);
    } else if (statement == QLatin1String("AddProduct")) {
        AddProduct(master, QStringLiteral("PP-A"), QStringLiteral("PA115A001"),
                   QStringLiteral("2026/01/15"), QStringLiteral("2026/04/15"),
                   QStringLiteral("新材"), QStringLiteral("A"));
        QCOMPARE(readRows(pg.master, std::nullopt, QStringLiteral("MAIN"), {QStringLiteral("F01")}),
                 QList<QStringList>{{QStringLiteral("PP-A")}});
    } else {
        QueueLabels(queue, QStringLiteral("PP-A"), QStringLiteral("PA115A001"),
                    QStringLiteral("2026/01/15"), QStringLiteral("2026/04/15"),
                    QStringLiteral("7"));
        QCOMPARE(
            readRows(pg.queue, std::nullopt, QStringLiteral("列印"), {QStringLiteral("LotNo")}),
            QList<QStringList>{{QStringLiteral("PA115A001")}});
    }
}

QTEST_GUILESS_MAIN(TestStaleConnection)
#include "tst_staleconnection.moc"
