// Every value read as the database holds it, or refused: the ERP's quantity converted by the
// station's own rules whatever type the driver described for it, product names read whole
// (a NUL inside, Big5's user-defined characters, text and ntext), SQLite text that is not
// valid UTF-8 and written text that is not valid UTF-16 refused; and a check whose pair
// wrote nothing ends with what it found when its rollback's reply is lost.

#include "DataSource.h"
#include "DatabaseFailure.h"
#include "Failure.h"
#include "FaultyNetwork.h"
#include "FixtureSql.h"
#include "Statements.h"
#include "TestDatabases.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

const QString Lot = QStringLiteral("PA115A001");
// Looked up first on the same connection: a whole quantity, so that a driver that types an
// expression column by the first row it saw takes this one for an integer.
const QString EarlierLot = QStringLiteral("PA115A000");
const QString Product = QStringLiteral("PP-H500 聚丙烯粒");
// A name with a NUL inside, longer than a driver's first piece of 256 units.
const QString NulInside = QString(50, QLatin1Char('A')) + QChar(0) + QString(252, QLatin1Char('B'));

bool sqlite(const Backend& backend)
{
    return backend.name.startsWith(QLatin1String("sqlite"));
}

bool sqlServer(const Backend& backend)
{
    return backend.name == QLatin1String("sqlserver-tds");
}

QVariant bytes(const char* data)
{
    return QByteArray(data);
}

} // namespace

class TestValues : public QObject
{
    Q_OBJECT

private slots:
    void quantities_data();
    void quantities();
    void names_data();
    void names();
    void varcharReadWhole();
    void olderTypesOnSqlServer();
    void loneSurrogateNotWritten_data();
    void loneSurrogateNotWritten();
    void pairEndsWithItsFindingWhenRollbackIsLost();
};

void TestValues::quantities_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QVariant>("quantity"); // as "TA015" holds it
    QTest::addColumn<int>("expected");      // unused where the reading fails
    QTest::addColumn<bool>("fails");

    const QVariant null(QMetaType::fromType<double>());
    const struct
    {
        const char* name;
        QVariant quantity;
        int expected;
        bool fails;
        bool textOnlySqliteHolds; // a numeric column elsewhere cannot hold it
    } cases[] = {
        {"fraction above half", 17.6, 18, false, false},
        {"half up to even", 3.5, 4, false, false},
        {"half down to even", 1200.5, 1200, false, false},
        {"null", null, 0, false, false},
        {"largest 32-bit", qlonglong(2147483647), 2147483647, false, false},
        {"beyond 32 bits", qlonglong(3000000000), 0, true, false},
        {"full-width digits", QStringLiteral("１２００"), 0, true, true},
        {"empty text", QStringLiteral(""), 0, true, true},
        {"group separator", QStringLiteral("1,200"), 0, true, true},
    };
    for (const Backend& backend : testBackends()) {
        for (const auto& c : cases) {
            if (c.textOnlySqliteHolds && !sqlite(backend))
                continue;
            QTest::addRow("%s: %s", qPrintable(backend.name), c.name)
                << backend << c.quantity << c.expected << c.fails;
        }
    }
}

// Each quantity is read after an earlier lot's whole quantity on the same connection.
void TestValues::quantities()
{
    QFETCH(Backend, backend);
    QFETCH(QVariant, quantity);
    QFETCH(bool, fails);

    resetDatabases(backend);
    addOrderValues(backend, EarlierLot, Product, qlonglong(5));
    addOrderValues(backend, Lot, Product, quantity);

    DataSource erp(QStringLiteral("ADOQuery1"), backend.erp, backend.erpPasswordSource());
    QCOMPARE(LookupOrder(erp, EarlierLot).rowCount, 1);
    QCOMPARE(PlannedQuantity(erp), 5);
    QCOMPARE(LookupOrder(erp, Lot).rowCount, 1);
    if (fails) {
        try {
            const int read = PlannedQuantity(erp);
            QFAIL(qPrintable(QStringLiteral("read as %1").arg(read)));
        } catch (const ConversionFailure& failure) {
            QVERIFY2(failure.message().endsWith(QLatin1String("is not a valid integer value")),
                     qPrintable(failure.message()));
        }
        return;
    }
    QTEST(PlannedQuantity(erp), "expected");
}

void TestValues::names_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("productType"); // "TA006" on the TDS server
    QTest::addColumn<QVariant>("product");    // as bound: text, bytes, or null
    QTest::addColumn<QString>("productSql");  // the SQL that takes it
    QTest::addColumn<QString>("expected");    // the name as read
    QTest::addColumn<QString>("failure");     // else: part of the failure's message

    const QString varchar = QStringLiteral("varchar(400)");
    const QString bound = QStringLiteral("?");
    const QString longName = QString(50, QLatin1Char('X')) + QString(350, QChar(0x805a));
    for (const Backend& backend : testBackends()) {
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", qPrintable(backend.name), name) << backend;
        };
        row("null") << varchar << QVariant() << bound << QString() << QString();
        row("Chinese") << varchar << QVariant(Product) << bound << Product << QString();
        // Longer than a driver's first piece, in UTF-8 bytes too.
        row("long Chinese name") << QStringLiteral("varchar(800)") << QVariant(longName) << bound
                                 << longName << QString();
        // PostgreSQL's text holds no NUL; the SQLite ODBC driver keeps its values as C strings.
        if (backend.name != QLatin1String("postgresql") &&
            backend.name != QLatin1String("sqlite-odbc"))
            row("NUL inside") << varchar << QVariant(NulInside) << bound << NulInside << QString();
        if (sqlServer(backend)) {
            row("Big5 user-defined character") << varchar << bytes("PP\xfa\x40RT1") << bound
                                               << QStringLiteral("PP\ue000RT1") << QString();
            row("Big5 user-defined characters of every range")
                << varchar << bytes("\x81\x40\x8e\x40\xa0\xfe\xc6\xa1\xc8\xfe\xfe\xfe") << bound
                << QStringLiteral("\ueeb8\ue311\ueeb7\uf6b1\uf848\ue310") << QString();
            row("text column") << QStringLiteral("text") << QVariant(Product) << bound << Product
                               << QString();
            row("ntext column") << QStringLiteral("ntext") << QVariant(Product) << bound << Product
                                << QString();
        }
        if (sqlite(backend)) {
            // What a lone surrogate becomes in UTF-8 bytes.
            row("encoded surrogate")
                << varchar << bytes("PP\xed\xa0\x80RT1") << QStringLiteral("CAST(? AS TEXT)")
                << QString() << QStringLiteral("不是有效的 UTF-8");
            row("invalid UTF-8") << varchar << bytes("PP\xffRT1")
                                 << QStringLiteral("CAST(? AS TEXT)") << QString()
                                 << QStringLiteral("不是有效的 UTF-8");
        }
    }
}

void TestValues::names()
{
    QFETCH(Backend, backend);
    QFETCH(QString, productType);
    QFETCH(QVariant, product);
    QFETCH(QString, productSql);
    QFETCH(QString, failure);

    resetDatabases(backend, LotComparison::CaseSensitive, productType);
    addOrderValues(backend, Lot, product, 1200.0, productSql);
    addOrderValues(backend, Lot + QLatin1Char('B'), Product, 10.0);

    DataSource erp(QStringLiteral("ADOQuery1"), backend.erp, backend.erpPasswordSource());
    QString message;
    try {
        const OrderLookup found = LookupOrder(erp, Lot);
        QCOMPARE(found.rowCount, 1);
        QTEST(found.first.productName, "expected");
        QCOMPARE(PlannedQuantity(erp), 1200);
    } catch (const DatabaseFailure& refused) {
        message = refused.message();
    }
    if (failure.isEmpty())
        QVERIFY2(message.isEmpty(), qPrintable(message));
    else
        QVERIFY2(message.contains(failure), qPrintable(message));
    // The data source goes on.
    QCOMPARE(LookupOrder(erp, Lot + QLatin1Char('B')).first.productName, Product);
}

// Through FreeTDS a varchar converted to UTF-16 comes in chunks whose length the driver
// does not know (SQL_NO_TOTAL): each is kept whole, NUL and all.
void TestValues::varcharReadWhole()
{
    const Backend backend = testBackend(QStringLiteral("sqlserver-tds"));
    resetDatabases(backend, LotComparison::CaseSensitive, QStringLiteral("varchar(400)"));
    addOrderValues(backend, Lot, NulInside, 1200.0);
    DataSource erp(QStringLiteral("ADOQuery1"), backend.erp, backend.erpPasswordSource());
    erp.select({QStringLiteral("SELECT {MOCTA}.{TA006} FROM {MOCTA} WHERE {MOCTA}.{TA002} = :lot"),
                {QStringLiteral("TA006")}},
               {{QStringLiteral(":lot"), Lot}});
    QCOMPARE(erp.fieldText(QStringLiteral("TA006")), NulInside);
}

// What the ERP's older types do on SQL Server: money reads as a number; text and ntext
// cannot be sorted as they are (error 306).
void TestValues::olderTypesOnSqlServer()
{
    const Backend backend = testBackend(QStringLiteral("sqlserver-tds"));
    {
        FixtureSql sql(backend.erp, backend.erpPassword);
        sql.exec(QStringLiteral("DROP TABLE IF EXISTS \"OLDER\""));
        sql.exec(QStringLiteral("CREATE TABLE \"OLDER\" (\"M\" money NULL, \"T\" text NULL, "
                                "\"N\" ntext NULL)"));
        sql.exec(QStringLiteral("INSERT INTO \"OLDER\" VALUES (?, ?, ?)"),
                 {1200.5, Product, Product});
    }
    DataSource erp(QStringLiteral("ADOQuery1"), backend.erp, backend.erpPasswordSource());
    erp.select({QStringLiteral("SELECT {M}, {T}, {N} FROM {OLDER}"),
                {QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("N")}},
               {});
    QCOMPARE(erp.fieldInteger(QStringLiteral("M")), 1200);
    QCOMPARE(erp.fieldText(QStringLiteral("T")), Product);
    QCOMPARE(erp.fieldText(QStringLiteral("N")), Product);
    for (const QString& column : {QStringLiteral("T"), QStringLiteral("N")}) {
        const Statement sorted{QStringLiteral("SELECT {M} FROM {OLDER} ORDER BY {%1}").arg(column),
                               {QStringLiteral("M")}};
        try {
            erp.select(sorted, {});
            QFAIL("sorted");
        } catch (const DatabaseFailure& failure) {
            QVERIFY2(failure.message().contains(QLatin1String("cannot be compared or sorted")),
                     qPrintable(failure.message()));
        }
    }
}

void TestValues::loneSurrogateNotWritten_data()
{
    QTest::addColumn<Backend>("backend");
    for (const Backend& backend : testBackends())
        QTest::newRow(qPrintable(backend.name)) << backend;
}

// Two names that differ only in a surrogate without its pair would both be written as one.
void TestValues::loneSurrogateNotWritten()
{
    QFETCH(Backend, backend);
    resetDatabases(backend);
    const QString lone = QStringLiteral("PP-") + QChar(0xd800) + QStringLiteral("RT1");
    DataSource master(QStringLiteral("ADOQuery3"), backend.master);
    DataSource queue(QStringLiteral("ADOQuery2"), backend.queue);
    QVERIFY_THROWS_EXCEPTION(DatabaseFailure,
                             AddProduct(master, lone, Lot, QStringLiteral("2026/01/15"),
                                        QStringLiteral("2026/04/15"), QStringLiteral("再生"),
                                        QStringLiteral("A")));
    QVERIFY_THROWS_EXCEPTION(DatabaseFailure,
                             QueueLabels(queue, lone, Lot, QStringLiteral("2026/01/15"),
                                         QStringLiteral("2026/04/15"), QStringLiteral("08")));
    QCOMPARE(readRows(backend.master, std::nullopt, QStringLiteral("MAIN"), mainColumns()).size(),
             0);
    QCOMPARE(readRows(backend.queue, std::nullopt, QStringLiteral("列印"), queueColumns()).size(),
             0);
    // The data sources go on.
    QCOMPARE(ProductKnown(master, Product), 0);
    QCOMPARE(QueueEntryExists(queue, Product, Lot), 0);
}

// The print queue's check finds the lot queued and rolls back; the rollback's reply never
// comes. The clerk is told what the check found, and the connection is not kept.
void TestValues::pairEndsWithItsFindingWhenRollbackIsLost()
{
    const Backend backend = testBackend(QStringLiteral("postgresql"));
    resetDatabases(backend);
    FixtureSql(backend.queue)
        .exec(QStringLiteral("INSERT INTO \"列印\" (\"品名\", \"LotNo\") VALUES (?, ?)"),
              {Product, Lot});
    FaultProxy proxy(postgresPort());
    constexpr int Bound = 2;
    DataSource queue(QStringLiteral("ADOQuery2"), withPort(backend.queue, proxy.port()), {},
                     WaitBounds{5, Bound});
    const QString product = Product, lot = Lot;
    const auto found = [product, lot](Session& s) {
        return QueueEntryExists(s, product, lot) != 0;
    };
    auto saw = std::make_shared<std::atomic<bool>>(false);
    const auto pair = [found, saw](Session& s) {
        *saw = found(s);
        return false;
    };
    proxy.swallowRepliesAfter("ROLLBACK");

    QElapsedTimer clock;
    clock.start();
    bool wrote = true;
    try {
        wrote = queue.atomically(pair, found);
    } catch (const Failure& failure) {
        QFAIL(qPrintable(failure.message()));
    }
    QVERIFY(!wrote);
    QVERIFY(*saw);
    qInfo("answered after %lld ms", clock.elapsed());
    QVERIFY(clock.elapsed() >= Bound * 1000);

    proxy.heal();
    QCOMPARE(QueueEntryExists(queue, Product, Lot), 1); // on a fresh connection
    QVERIFY(proxy.connections() >= 2);
}

QTEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
