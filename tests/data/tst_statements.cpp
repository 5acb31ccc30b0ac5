// The five statements on every backend: values travel exactly, the ERP's quantity is read as
// a whole number, and the rows written carry the values the label printing expects.

#include "DataSource.h"
#include "DatabaseFailure.h"
#include "ExpectedRows.h"
#include "Failure.h"
#include "FixtureSql.h"
#include "Statements.h"
#include "TestDatabases.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Spliced into a statement as plain text, the apostrophe would end the literal and the rest would
// drop MAIN, the table addProduct() reads back. The double quotes and the trailing dashes must
// come back unchanged too.
const QString SqlText = QStringLiteral("O'Brien'; DROP TABLE \"MAIN\";--");
const QString Product = QStringLiteral("PP-H500 聚丙烯粒");

// Adds the case once for each backend, named by the backend, a slash and the case. The backend
// goes into the row first and the callback streams the rest, so a table filled through this must
// declare its "backend" column first and the others in the order the callback fills them.
void addBackendRows(const QString& caseName, const std::function<void(QTestData&)>& columns)
{
    for (const Backend& backend : testBackends()) {
        QTestData& row = QTest::newRow(qPrintable(backend.name + QLatin1Char('/') + caseName));
        row << backend;
        columns(row);
    }
}

} // namespace

// Qt Test fills a slot's rows from the _data slot of the same name before running it. The tests
// that take a backend call resetDatabases() before they write or read anything, so that no row
// builds on what an earlier one wrote.
class TestStatements : public QObject
{
    Q_OBJECT

private slots:
    void lookupOrder_data();
    void lookupOrder();
    void quantityReadApart_data();
    void quantityReadApart();
    void addProduct_data();
    void addProduct();
    void queueLabels_data();
    void queueLabels();
    void missingColumnFails();
};

void TestStatements::lookupOrder_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QStringList>("lots");
    QTest::addColumn<QStringList>("products");
    QTest::addColumn<QVariantList>("quantities"); // invalid QVariant: null
    QTest::addColumn<QString>("lot");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("quantity");

    const QString lot = QStringLiteral("PA115A001");
    const auto add = [](const char* name, QStringList lots, QStringList products,
                        QVariantList quantities, QString lookup, int count, QString product,
                        int quantity) {
        addBackendRows(QString::fromLatin1(name), [=](QTestData& row) {
            row << lots << products << quantities << lookup << count << product << quantity;
        });
    };
    add("one order", {lot}, {Product}, {1200.0}, lot, 1, Product, 1200);
    add("apostrophe in lot", {QStringLiteral("PA1'5A001")}, {Product}, {10.0},
        QStringLiteral("PA1'5A001"), 1, Product, 10);
    add("sql text in product", {lot}, {SqlText}, {10.0}, lot, 1, SqlText, 10);
    // 2.5 to 2 rules out rounding halves up, which gives 3; the next case, 3.5 to 4, rules out
    // cutting the fraction off or rounding halves down, which give 3.
    add("half rounds down to even", {lot}, {Product}, {2.5}, lot, 1, Product, 2);
    add("half rounds up to even", {lot}, {Product}, {3.5}, lot, 1, Product, 4);
    add("fraction above half", {lot}, {Product}, {1199.625}, lot, 1, Product, 1200);
    // A null quantity is read as 0 and the order still counts as found: the row count stays 1.
    add("null quantity", {lot}, {Product}, {QVariant()}, lot, 1, Product, 0);
    // PP-B is added first with 10, PP-A second with 20. Expecting PP-A and 20 shows that name and
    // quantity both come from the first row by product, not by insertion.
    add("two orders, first by product", {lot, lot},
        {QStringLiteral("PP-B"), QStringLiteral("PP-A")}, {10.0, 20.0}, lot, 2,
        QStringLiteral("PP-A"), 20);
    add("no order", {lot}, {Product}, {10.0}, QStringLiteral("PA115A002"), 0, QString(), 0);
    // The stored lot begins with the text looked up, so a match by prefix would find one row here;
    // only the whole lot may match.
    add("prefix of a lot", {lot}, {Product}, {10.0}, QStringLiteral("PA115A00"), 0, QString(), 0);
    add("empty lot", {lot}, {Product}, {10.0}, QString(), 0, QString(), 0);
}

void TestStatements::lookupOrder()
{
    QFETCH(Backend, backend);
    QFETCH(QStringList, lots);
    QFETCH(QStringList, products);
    QFETCH(QVariantList, quantities);
    QFETCH(QString, lot);

    resetDatabases(backend);
    // The three lists run in parallel: entry i of each makes one order, so products and quantities
    // need at least as many entries as lots. An invalid QVariant becomes nullopt, an order without
    // a quantity.
    for (int i = 0; i < lots.size(); ++i) {
        const QVariant quantity = quantities.at(i);
        addOrder(backend, lots.at(i), products.at(i),
                 quantity.isValid() ? std::optional<double>(quantity.toDouble()) : std::nullopt);
    }

    DataSource erp(QStringLiteral("ADOQuery1"), backend.erp, backend.erpPasswordSource());
    const OrderLookup found = LookupOrder(erp, lot);

    QTEST(found.rowCount, "rowCount");
    QTEST(found.first.productName, "product");
    // PlannedQuantity() is given no lot: it depends on the lookup made just before through the
    // same data source, so LookupOrder() has to come first. When that found no row, 0 is expected.
    QTEST(PlannedQuantity(erp), "quantity");
    QCOMPARE(found.first.lotNo.trimmed(), found.rowCount ? lot : QString());
    // The lots found in these cases have 9 characters, so a size of 11 means two trailing blanks;
    // that is why the comparison above trims.
    if (found.rowCount) // the lot comes back as the ERP holds it, blank-padded
        QCOMPARE(found.first.lotNo.size(), 11);
}

void TestStatements::quantityReadApart_data()
{
    QTest::addColumn<Backend>("backend");
    for (const Backend& backend : testBackends())
        QTest::newRow(qPrintable(backend.name)) << backend;
}

// A quantity that does not fit in 32 bits fails its own reading only; the lookup and its
// row count stand. (A fraction, so that SQLite holds it as a real number.)
void TestStatements::quantityReadApart()
{
    QFETCH(Backend, backend);
    const QString lot = QStringLiteral("PA115A001");
    resetDatabases(backend);
    // 3000000000.5 is beyond 2147483647, the largest signed 32-bit value. It goes to PP-A because
    // the first row by product is the one PlannedQuantity() reads; PP-B's 10 would convert without
    // trouble.
    addOrder(backend, lot, QStringLiteral("PP-A"), 3e9 + 0.5);
    addOrder(backend, lot, QStringLiteral("PP-B"), 10);

    DataSource erp(QStringLiteral("ADOQuery1"), backend.erp, backend.erpPasswordSource());
    const OrderLookup found = LookupOrder(erp, lot);
    QCOMPARE(found.rowCount, 2);
    QCOMPARE(found.first.productName, QStringLiteral("PP-A"));
    QVERIFY_THROWS_EXCEPTION(ConversionFailure, PlannedQuantity(erp));
}

void TestStatements::addProduct_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("lot");
    QTest::addColumn<QString>("sixthChar");
    QTest::addColumn<int>("additions");

    const auto add = [](const char* name, QString product, QString lot, QString sixth,
                        int additions) {
        addBackendRows(QString::fromLatin1(name),
                       [=](QTestData& row) { row << product << lot << sixth << additions; });
    };
    add("new product", Product, QStringLiteral("PA115A001"), QStringLiteral("A"), 1);
    add("sql text and apostrophe", SqlText, QStringLiteral("PA1'5A001"), QStringLiteral("A"), 1);
    add("short lot, empty sixth character", Product, QStringLiteral("PA11"), QString(), 1);
    // A second addition of the same product is neither refused nor merged: ProductKnown() then
    // returns 2, a count and not a flag, and MAIN holds two equal rows.
    add("product added twice", Product, QStringLiteral("PA115A001"), QStringLiteral("A"), 2);
}

void TestStatements::addProduct()
{
    QFETCH(Backend, backend);
    QFETCH(QString, product);
    QFETCH(QString, lot);
    QFETCH(QString, sixthChar);
    QFETCH(int, additions);

    resetDatabases(backend);
    DataSource master(QStringLiteral("ADOQuery3"), backend.master);
    QCOMPARE(ProductKnown(master, product), 0);
    for (int i = 0; i < additions; ++i)
        AddProduct(master, product, lot, QStringLiteral("2026/01/15"), QStringLiteral("2026/04/15"),
                   QStringLiteral("新材"), sixthChar);

    QCOMPARE(ProductKnown(master, product), additions);
    // One character more and one character less must both miss, so the product is compared whole
    // and not by a prefix in either direction.
    QCOMPARE(ProductKnown(master, product + QLatin1Char('X')), 0);
    QCOMPARE(ProductKnown(master, product.left(product.size() - 1)), 0);

    // A null sixth character, as given for the four-character lot PA11, is expected in the table
    // as empty text, so the expected row is built with a non-null empty string.
    const QStringList expected =
        mainRow(product, lot, QStringLiteral("2026/01/15"), QStringLiteral("2026/04/15"),
                QStringLiteral("新材"), sixthChar.isNull() ? QStringLiteral("") : sixthChar);
    const QList<QStringList> rows =
        readRows(backend.master, std::nullopt, QStringLiteral("MAIN"), mainColumns());
    QCOMPARE(rows, QList<QStringList>(additions, expected));
}

void TestStatements::queueLabels_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("lot");

    const auto add = [](const char* name, QString product, QString lot) {
        addBackendRows(QString::fromLatin1(name), [=](QTestData& row) { row << product << lot; });
    };
    add("new lot", Product, QStringLiteral("PA115A001"));
    add("sql text and apostrophe", SqlText, QStringLiteral("PA1'5A001"));
}

void TestStatements::queueLabels()
{
    QFETCH(Backend, backend);
    QFETCH(QString, product);
    QFETCH(QString, lot);

    resetDatabases(backend);
    DataSource queue(QStringLiteral("ADOQuery2"), backend.queue);
    QCOMPARE(QueueEntryExists(queue, product, lot), 0);
    QueueLabels(queue, product, lot, QStringLiteral("2026/01/15"), QStringLiteral("2026/04/15"),
                QStringLiteral("69"));

    QCOMPARE(QueueEntryExists(queue, product, lot), 1);
    // Product and lot must both match: this call and the next each change one of them and keep the
    // other, and neither may find the entry.
    QCOMPARE(QueueEntryExists(queue, product, lot + QLatin1Char('1')), 0);
    QCOMPARE(QueueEntryExists(queue, product + QLatin1Char('X'), lot), 0);

    const QStringList expected = queueRow(product, lot, QStringLiteral("2026/01/15"),
                                          QStringLiteral("2026/04/15"), QStringLiteral("69"));
    QCOMPARE(readRows(backend.queue, std::nullopt, QStringLiteral("列印"), queueColumns()),
             QList<QStringList>{expected});
}

// SQLite reads an unknown double-quoted name as a text literal; a table that lacks a column
// must fail the lookup with the driver's message, not match nothing.
void TestStatements::missingColumnFails()
{
    // Declared before the data source and so destroyed after it: the directory is removed only
    // once the user of its file is gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("erp.sqlite"));
    {
        FixtureSql file(QStringLiteral("sqlite:") + path);
        // The table lacks TA006, the name looked for in the failure's message below.
        file.exec(QStringLiteral("CREATE TABLE \"MOCTA\" (\"TA002\" TEXT, \"TA015\" NUMERIC)"));
        file.exec(QStringLiteral("INSERT INTO \"MOCTA\" VALUES ('PA115A001', 5)"));
    }

    DataSource erp(QStringLiteral("ADOQuery1"), QStringLiteral("sqlite:") + path);
    try {
        LookupOrder(erp, QStringLiteral("PA115A001"));
        QFAIL("the lookup should fail");
    } catch (const DatabaseFailure& failure) {
        QVERIFY2(failure.message().contains(QLatin1String("TA006")), qPrintable(failure.message()));
    }
}

QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
