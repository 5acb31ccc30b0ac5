// What goes over the wire for each command, counted by a relay in front of the PostgreSQL
// server: a lookup and each check with its insert take the round trips of their own
// statements and nothing of the driver's (no statement limit set per statement, no catalog
// query about the result's columns), and so a slow link whose every reply comes well
// within the statement bound does not make a check with its insert pass it. On the ERP of
// the tests' TDS server, whose request log shows what FreeTDS sends, a lookup is one request:
// the statement prepared and run, then run again.

#include "CountingRelay.h"
#include "DataSource.h"
#include "DatabaseFailure.h"
#include "Statements.h"
#include "TdsErp.h"
#include "TestDatabases.h"

#include <QElapsedTimer>
#include <QtTest>

enum class Command
{
    Lookup,
    ProductPair, // ProductKnown and, for a new product, AddProduct, as one unit
    QueuePair,   // QueueEntryExists and, for a lot not queued, QueueLabels, as one unit
};
Q_DECLARE_METATYPE(Command)

namespace {

const QString Lot = QStringLiteral("A1X1501");
const QString Product = QStringLiteral("PVC-RT1");
const QString Made = QStringLiteral("2024/10/15");
const QString Expires = QStringLiteral("2025/01/13");

// The unit of `command` for `product` and the lot; true when it wrote.
bool runPair(DataSource& source, Command command, const QString& product)
{
    if (command == Command::ProductPair)
        return source.atomically(
            [product](Session& s) {
                if (ProductKnown(s, product) > 0)
                    return false;
                AddProduct(s, product, Lot, Made, Expires, QStringLiteral("新材"),
                           QStringLiteral("5"));
                return true;
            },
            [product](Session& s) { return ProductKnown(s, product) > 0; });
    return source.atomically(
        [product](Session& s) {
            if (QueueEntryExists(s, product, Lot) > 0)
                return false;
            QueueLabels(s, product, Lot, Made, Expires, QStringLiteral("08"));
            return true;
        },
        [product](Session& s) { return QueueEntryExists(s, product, Lot) > 0; });
}

// The data source of `command`, reached through `relay`.
std::unique_ptr<DataSource> sourceFor(Command command, const Backend& pg,
                                      const CountingRelay& relay, WaitBounds bounds)
{
    switch (command) {
    case Command::Lookup:
        return std::make_unique<DataSource>(QStringLiteral("ADOQuery1"),
                                            withPort(pg.erp, relay.port()), pg.erpPasswordSource(),
                                            bounds);
    case Command::ProductPair:
        return std::make_unique<DataSource>(QStringLiteral("ADOQuery3"),
                                            withPort(pg.master, relay.port()),
                                            DataSource::PasswordSource(), bounds);
    case Command::QueuePair:
        break;
    }
    return std::make_unique<DataSource>(QStringLiteral("ADOQuery2"),
                                        withPort(pg.queue, relay.port()),
                                        DataSource::PasswordSource(), bounds);
}

} // namespace

class TestRoundTrips : public QObject
{
    Q_OBJECT

private slots:
    void perCommand_data();
    void perCommand();
    void pairOnSlowLink_data();
    void pairOnSlowLink();
    void lookupOnTds();
};

void TestRoundTrips::perCommand_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("present");      // the pair's check finds its row
    QTest::addColumn<QStringList>("fresh"); // the first run on a connection just opened
    QTest::addColumn<QStringList>("kept");  // a run after it on the same connection

    // A statement's first run on a connection prepares it (Parse, Describe); later runs
    // only bind and execute it. The first unit on a connection sets its isolation.
    const QStringList prepare{QStringLiteral("parse SELECT"), QStringLiteral("describe"),
                              QStringLiteral("execute")};
    const QStringList insert{QStringLiteral("parse INSERT"), QStringLiteral("describe"),
                             QStringLiteral("execute")};
    const QStringList begin{QStringLiteral("SET SESSION"), QStringLiteral("BEGIN")};
    const QString commit = QStringLiteral("COMMIT");
    const QString rollback = QStringLiteral("ROLLBACK");
    const QStringList written{QStringLiteral("BEGIN"), QStringLiteral("execute"),
                              QStringLiteral("execute"), commit};
    const QStringList nothing{QStringLiteral("BEGIN"), QStringLiteral("execute"), rollback};

    QTest::newRow("lookup") << Command::Lookup << true << prepare
                            << QStringList{QStringLiteral("execute")};
    QTest::newRow("product-master pair, new product")
        << Command::ProductPair << false << begin + prepare + insert + QStringList{commit}
        << written;
    QTest::newRow("product-master pair, product known")
        << Command::ProductPair << true << begin + prepare + QStringList{rollback} << nothing;
    QTest::newRow("print-queue pair, new lot")
        << Command::QueuePair << false << begin + prepare + insert + QStringList{commit} << written;
    QTest::newRow("print-queue pair, lot queued")
        << Command::QueuePair << true << begin + prepare + QStringList{rollback} << nothing;
}

void TestRoundTrips::perCommand()
{
    QFETCH(Command, command);
    QFETCH(bool, present);
    QFETCH(QStringList, fresh);
    QFETCH(QStringList, kept);

    const Backend pg = testBackend(QStringLiteral("postgresql"));
    resetDatabases(pg);
    const QStringList products{Product, Product + QStringLiteral("-2")};
    for (const QString& product : products)
        addOrder(pg, product == Product ? Lot : QStringLiteral("B25072"), product, 3600.0);
    if (present && command != Command::Lookup) {
        DataSource direct(QStringLiteral("fixture"),
                          command == Command::ProductPair ? pg.master : pg.queue);
        for (const QString& product : products) {
            if (command == Command::ProductPair)
                AddProduct(direct, product, Lot, Made, Expires, QStringLiteral("新材"),
                           QStringLiteral("5"));
            else
                QueueLabels(direct, product, Lot, Made, Expires, QStringLiteral("08"));
        }
    }

    CountingRelay relay(postgresPort());
    const std::unique_ptr<DataSource> source = sourceFor(command, pg, relay, WaitBounds{});
    source->driverDescription(); // the login, apart
    for (int run = 0; run < 2; ++run) {
        relay.clear();
        if (command == Command::Lookup)
            QCOMPARE(LookupOrder(*source, run == 0 ? Lot : QStringLiteral("B25072")).rowCount, 1);
        else
            QCOMPARE(runPair(*source, command, products.at(run)), !present);
        const QStringList kinds = postgresKinds(relay.requests());
        qInfo("%s: %s", run == 0 ? "fresh" : "kept", qPrintable(kinds.join(QLatin1String(", "))));
        QCOMPARE(relay.connections(), 0);
        QCOMPARE(kinds, run == 0 ? fresh : kept);
    }
}

void TestRoundTrips::pairOnSlowLink_data()
{
    QTest::addColumn<Command>("command");
    QTest::newRow("product-master pair") << Command::ProductPair;
    QTest::newRow("print-queue pair") << Command::QueuePair;
}

// Each reply takes 350 ms against a bound of 2 s per step. A check's first run takes four
// replies (the begin, its preparation, its execution): 1.4 s. Seven, as when the driver
// set the statement limit around it and asked the catalog about its column, pass the bound.
void TestRoundTrips::pairOnSlowLink()
{
    QFETCH(Command, command);
    constexpr std::chrono::milliseconds Delay{350};

    const Backend pg = testBackend(QStringLiteral("postgresql"));
    resetDatabases(pg);
    CountingRelay relay(postgresPort());
    const std::unique_ptr<DataSource> source = sourceFor(command, pg, relay, WaitBounds{5, 2});
    source->driverDescription();
    relay.setReplyDelay(Delay);
    relay.clear();
    QElapsedTimer clock;
    clock.start();
    try {
        QVERIFY(runPair(*source, command, Product));
    } catch (const DatabaseFailure& failure) {
        QFAIL(qPrintable(failure.message()));
    }
    const qint64 elapsed = clock.elapsed();
    const int replies = int(relay.requests().size());
    qInfo("%d replies in %lld ms", replies, elapsed);
    QVERIFY2(elapsed >= replies * Delay.count(), qPrintable(QString::number(elapsed)));

    const QList<QStringList> rows =
        command == Command::ProductPair
            ? readRows(pg.master, std::nullopt, QStringLiteral("MAIN"), {QStringLiteral("F01")})
            : readRows(pg.queue, std::nullopt, QStringLiteral("列印"), {QStringLiteral("LotNo")});
    QCOMPARE(rows, QList<QStringList>{{command == Command::ProductPair ? Product : Lot}});
}

// The requests that the TDS server logged (tests/tds/RequestLog.h) past `from`, each as its
// kind and name ("rpc sp_prepexec").
QStringList tdsRequests(qint64& from)
{
    return tdsRequestsSince(
        from, [](const TdsRequest& r) { return (r.kind + u' ' + r.name).trimmed(); }, &from);
}

void TestRoundTrips::lookupOnTds()
{
    const Backend tds = testBackend(QStringLiteral("sqlserver-tds"));
    resetDatabases(tds);
    addOrder(tds, Lot, Product, 3600.0);
    addOrder(tds, QStringLiteral("B25072"), Product, 1200.0);
    DataSource erp(QStringLiteral("ADOQuery1"), tds.erp, tds.erpPasswordSource());
    erp.driverDescription(); // the login, apart
    qint64 read = tdsLogSize();
    QCOMPARE(LookupOrder(erp, Lot).rowCount, 1);
    QCOMPARE(tdsRequests(read), QStringList{QStringLiteral("rpc sp_prepexec")});
    QCOMPARE(LookupOrder(erp, QStringLiteral("B25072")).rowCount, 1);
    QCOMPARE(tdsRequests(read), QStringList{QStringLiteral("rpc sp_execute")});
}

QTEST_GUILESS_MAIN(TestRoundTrips)
#include "tst_roundtrips.moc"
