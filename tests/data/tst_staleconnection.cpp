// A connection kept from an earlier statement that went stale because the PostgreSQL server
// restarted meanwhile: the next statement still succeeds, and an insert is written once.

#include "Connection.h"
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
    // Throws the data layer's failures, which afterRestart() reports with their words.
    void check(const QString& statement, int idleMs);
    void run(const QString& statement, const Backend& pg, DataSource& erp, DataSource& queue,
             DataSource& master);
};

void TestStaleConnection::afterRestart_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("idleMs"); // after the restart, before the statement

    // A select is tried again on a fresh connection, and so is the first statement of a
    // transaction (the station's check before its insert). A lone insert is never tried
    // again: it is preceded by a check only once the connection has been idle long enough
    // to have gone stale.
    const int idle = (Connection::StaleAfterSeconds + 1) * 1000;
    QTest::addRow("LookupOrder right after the restart") << "LookupOrder" << 0;
    QTest::addRow("LookupOrder after idling") << "LookupOrder" << idle;
    for (const char* statement : {"AddProduct", "QueueLabels"}) {
        QTest::addRow("%s after idling", statement) << QString::fromLatin1(statement) << idle;
        QTest::addRow("check and %s in a transaction, right after the restart", statement)
            << QStringLiteral("checked %1").arg(QLatin1String(statement)) << 0;
    }
}

void TestStaleConnection::afterRestart()
{
    QFETCH(QString, statement);
    QFETCH(int, idleMs);

    try {
        check(statement, idleMs);
    } catch (const DatabaseFailure& failure) {
        QFAIL(qPrintable(failure.message()));
    }
}

void TestStaleConnection::check(const QString& statement, int idleMs)
{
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
    run(statement, pg, erp, queue, master);
}

void TestStaleConnection::run(const QString& statement, const Backend& pg, DataSource& erp,
                              DataSource& queue, DataSource& master)
{
    if (statement == QLatin1String("LookupOrder")) {
        const OrderLookup found = LookupOrder(erp, QStringLiteral("PA115A001"));
        QCOMPARE(found.rowCount, 1);
        QCOMPARE(PlannedQuantity(erp), 100);
    } else if (statement.endsWith(QLatin1String("AddProduct"))) {
        const auto add = [](Session& session) {
            AddProduct(session, QStringLiteral("PP-A"), QStringLiteral("PA115A001"),
                       QStringLiteral("2026/01/15"), QStringLiteral("2026/04/15"),
                       QStringLiteral("新材"), QStringLiteral("A"));
        };
        const auto known = [](Session& session) {
            return ProductKnown(session, QStringLiteral("PP-A")) != 0;
        };
        if (statement.startsWith(QLatin1String("checked")))
            QVERIFY(master.atomically(
                [add, known](Session& session) {
                    if (known(session))
                        return false;
                    add(session);
                    return true;
                },
                known));
        else
            add(master);
        QCOMPARE(readRows(pg.master, std::nullopt, QStringLiteral("MAIN"), {QStringLiteral("F01")}),
                 QList<QStringList>{{QStringLiteral("PP-A")}});
    } else {
        const auto queueLabels = [](Session& session) {
            QueueLabels(session, QStringLiteral("PP-A"), QStringLiteral("PA115A001"),
                        QStringLiteral("2026/01/15"), QStringLiteral("2026/04/15"),
                        QStringLiteral("7"));
        };
        const auto queued = [](Session& session) {
            return QueueEntryExists(session, QStringLiteral("PP-A"), QStringLiteral("PA115A001")) !=
                   0;
        };
        if (statement.startsWith(QLatin1String("checked")))
            QVERIFY(queue.atomically(
                [queueLabels, queued](Session& session) {
                    if (queued(session))
                        return false;
                    queueLabels(session);
                    return true;
                },
                queued));
        else
            queueLabels(queue);
        QCOMPARE(
            readRows(pg.queue, std::nullopt, QStringLiteral("列印"), {QStringLiteral("LotNo")}),
            QList<QStringList>{{QStringLiteral("PA115A001")}});
    }
}

QTEST_GUILESS_MAIN(TestStaleConnection)
#include "tst_staleconnection.moc"
