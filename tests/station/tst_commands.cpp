// The lookup and import commands driven through the real window, over every backend: what
// the clerk sees (boxes, status text, memo, messages) and the rows that end up in the
// product master and the print queue.

#include "FixtureSql.h"
#include "StationHarness.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

namespace {

// An order without a quantity holds std::nullopt, which is not the same as 0: the "null quantity"
// lookup row adds such an order and expects Edit1 to show 0.
struct Order
{
    QString lot;
    QString product;
    std::optional<double> quantity;
};
using Orders = QList<Order>;
using Rows = QList<QStringList>;

// Edit1 as the lookup left it.
const QString Keep = QStringLiteral("<keep>");
// What Memo1 holds before each import.
const QString Earlier = QStringLiteral("earlier product");

// The tests expect the name back without its trailing blanks in the status text, the memo and both
// tables. In the lot, the third character gives the month and the next two the day: X and 15 come
// out as 10/15.
const Order PvcRt1{QStringLiteral("A1X1501"), QStringLiteral("PVC-RT1  "), 100};
// Has the lot of PvcRt1 but a name that sorts before it, so a result taken by product differs from
// one taken by order of insertion.
const Order PvcRa1{QStringLiteral("A1X1501"), QStringLiteral("PVC-RA1"), 50};
const Order AbsSt1{QStringLiteral("B25072"), QStringLiteral("ABS-ST1"), 900};
// Month 4 and day 31 make 2024/04/31, a date that does not exist.
const Order BadDay{QStringLiteral("C14310"), QStringLiteral("PE"), 10};

// The full "MAIN" row an import is expected to write, in the order of mainColumns(). Only the
// values that differ between the tested products are parameters; the rest are the same for each
// imported row.
QStringList mainRow(const QString& product, const QString& lot, const QString& made,
                    const QString& expires, const QString& materialClass, const QString& sixth)
{
    QStringList row{product,
                    lot,
                    QStringLiteral("01"),
                    made,
                    expires,
                    QStringLiteral("90"),
                    materialClass,
                    QStringLiteral("0"),
                    QStringLiteral("18"),
                    QStringLiteral("kg"),
                    QStringLiteral("合格品"),
                    QStringLiteral("1"),
                    QStringLiteral("MV2730"),
                    QStringLiteral("Melvora"),
                    QStringLiteral("RE011"),
                    sixth};
    // The 16 values above are followed by 11 single blanks. They must be blanks and not NullText,
    // which is how knownRow marks columns that were never filled, so a comparison tells an
    // imported row from one that was there before.
    while (row.size() < 27)
        row << QStringLiteral(" ");
    return row;
}

// The full "列印" row an import is expected to write, in the order of queueColumns(). The first
// column is a blank here and "V" in queuedRow, which tells a row still to be printed from a
// printed one.
QStringList queueRow(const QString& product, const QString& lot, const QString& made,
                     const QString& expires, const QString& labels)
{
    return {QStringLiteral(" "),
            QStringLiteral("X"),
            product,
            lot,
            made,
            expires,
            QStringLiteral("90"),
            QStringLiteral("01"),
            QStringLiteral("合格品"),
            QStringLiteral("1"),
            labels};
}

// A product-master row put there before the import: only its name.
QStringList knownRow(const QString& product)
{
    // Mirrors what prepare inserts for a known product: "F01" is set and the other 26 columns read
    // back as NullText. An import that touched such a row would break the comparison.
    QStringList row{product};
    while (row.size() < 27)
        row << NullText;
    return row;
}

// A print-queue row put there before the import, already printed.
QStringList queuedRow(const QString& product, const QString& lot)
{
    // Serves both as input and as expectation: prepare takes the values at 0, 2 and 3 from it, and
    // queueRows must later return the whole row, with NullText in the other columns.
    QStringList row{QStringLiteral("V"), NullText, product, lot};
    while (row.size() < 11)
        row << NullText;
    return row;
}

// The expiry date is the production date plus 90 days: from 2024/10/15, 16 days reach the end of
// October, 30 that of November and 31 that of December, and the last 13 lead to 2025/01/13.
const QStringList PvcMain =
    mainRow(QStringLiteral("PVC-RT1"), QStringLiteral("A1X1501"), QStringLiteral("2024/10/15"),
            QStringLiteral("2025/01/13"), QStringLiteral("再生"), QStringLiteral("0"));
QStringList pvcQueue(const QString& labels)
{
    return queueRow(QStringLiteral("PVC-RT1"), QStringLiteral("A1X1501"),
                    QStringLiteral("2024/10/15"), QStringLiteral("2025/01/13"), labels);
}

const QString Success = QStringLiteral("information: 資料匯入標籤成功!!");
// Ends in a colon because the import puts the lot after it, without the blanks around it: " NOPE "
// gives this text followed by "NOPE".
const QString NotFound = QStringLiteral("error: 注意~找不到此筆資料~!!LotNo:");
const QString Duplicate = QStringLiteral("error: 注意~是否重覆作匯入動作!!");
const QString Negative = QStringLiteral("error: 注意~預計產量不可為負數!!");
const QString NoLot = QStringLiteral("error: 注意!!請檢查是否有輸入LotNo!!");

// Has to run before the Station is used, since it resets the databases, and with them whatever an
// earlier data row left behind. An empty `known` or `queued` leaves that table without rows.
void prepare(const Backend& backend, const Orders& orders, const QStringList& known = {},
             const Rows& queued = {})
{
    resetDatabases(backend);
    for (const Order& order : orders)
        addOrder(backend, order.lot, order.product, order.quantity);
    FixtureSql master(backend.master);
    for (const QString& product : known)
        master.exec(QStringLiteral("INSERT INTO \"MAIN\" (\"F01\") VALUES (?)"), {product});
    FixtureSql queue(backend.queue);
    // Only the three columns that queuedRow fills are inserted; the others stay null, which is
    // what its NullText entries expect on reading back.
    for (const QStringList& row : queued)
        queue.exec(QStringLiteral("INSERT INTO \"列印\" (\"已列印\", \"品名\", \"LotNo\") "
                                  "VALUES (?, ?, ?)"),
                   {row.at(0), row.at(2), row.at(3)});
}

// The explicit sort order matters because the tests compare whole lists, and SQL promises no order
// without one.
Rows mainRows(const Backend& backend)
{
    return readRows(backend.master, std::nullopt, QStringLiteral("MAIN"), mainColumns(),
                    QStringLiteral("\"F01\", \"F02\""));
}

Rows queueRows(const Backend& backend)
{
    return readRows(backend.queue, std::nullopt, QStringLiteral("列印"), queueColumns(),
                    QStringLiteral("\"品名\", \"已列印\""));
}

template <typename Row> void addBackendRows(const char* name, const Row& row)
{
    // The backend's name goes in front, so that the same case gets a different tag on each backend
    // and a failure shows which one it came from.
    for (const Backend& backend : testBackends())
        row(QTest::addRow("%s: %s", qPrintable(backend.name), name), backend);
}

} // namespace

// addColumn and QFETCH need a metatype for the list of the local struct Order. Rows needs no such
// line, since Qt handles a QList of QStringList by itself.
Q_DECLARE_METATYPE(Orders)

class CommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void import_data();
    void import();
    void importTwiceNeedsNewLookup_data();
    void importTwiceNeedsNewLookup();
    void failureMidCommand_data();
    void failureMidCommand();
    void clearingKeepsImportEnabled();
    void eachRowReadsTheYear();
};

void CommandsTest::lookup_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<Orders>("orders");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("status");
    // Takes one case and adds it once per backend, so the table below lists each case a single
    // time.
    const auto rows = [](const char* name, Orders orders, QString typed, QString quantity,
                         QString status) {
        addBackendRows(name, [&](QTestData& row, const Backend& backend) {
            row << backend << orders << typed << quantity << status;
        });
    };
    rows("found", {PvcRt1, AbsSt1}, "A1X1501", "100", "  品名: PVC-RT1");
    rows("blanks around the lot", {PvcRt1}, " A1X1501 ", "100", "  品名: PVC-RT1");
    // PvcRt1 is added first, yet PVC-RA1 with its 50 is expected, so the choice follows the
    // product name and not the order of insertion.
    rows("several orders: first by product", {PvcRt1, PvcRa1}, "A1X1501", "50", "  品名: PVC-RA1");
    // A lot that is not found shows as quantity 0 and an empty product name; lookup() expects no
    // message for it.
    rows("not found", {PvcRt1}, "NOPE", "0", "  品名: ");
    rows("Edit5 empty", {PvcRt1}, "", "0", "  品名: ");
    rows("null quantity", {{"D3Y0101", "PP", std::nullopt}}, "D3Y0101", "0", "  品名: PP");
    rows("negative quantity", {{"D3Y0101", "PP", -36}}, "D3Y0101", "-36", "  品名: PP");
}

void CommandsTest::lookup()
{
    QFETCH(Backend, backend);
    QFETCH(Orders, orders);
    QFETCH(QString, typed);
    QFETCH(QString, quantity);
    QFETCH(QString, status);
    prepare(backend, orders);
    Station station(backend);
    station.lookup(typed);
    QCOMPARE(station.dialogs.shown, QStringList());
    QCOMPARE(station.edit("Edit1")->text(), quantity);
    QCOMPARE(station.status(), status);
    // The box keeps the text exactly as typed: blanks around the lot are ignored for the search
    // but not removed from Edit5.
    QCOMPARE(station.edit("Edit5")->text(), typed);
    // Holds for every row, including those where no order was found; refusing a bad lot is left to
    // the import.
    QVERIFY(station.button("SpeedButton8")->isEnabled());
}

// Each case gives the state before (orders, known, queued), the input (typed, quantity) and the
// expected outcome (shown, memo, main, queue). Keep as quantity means that Edit1 is not touched
// after the lookup.
void CommandsTest::import_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<Orders>("orders");
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<Rows>("queued");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<Rows>("main");
    QTest::addColumn<Rows>("queue");
    const auto rows = [](const char* name, Orders orders, QStringList known, Rows queued,
                         QString typed, QString quantity, QStringList shown, QString memo,
                         Rows main, Rows queue) {
        addBackendRows(name, [&](QTestData& row, const Backend& backend) {
            row << backend << orders << known << queued << typed << quantity << shown << memo
                << main << queue;
        });
    };
    const QStringList pvc{QStringLiteral("PVC-RT1")};
    const Rows pvcQueued{queuedRow(QStringLiteral("PVC-RT1"), QStringLiteral("A1X1501"))};
    const Rows none;

    rows("new product", {PvcRt1}, {}, {}, "A1X1501", Keep, {Success}, "PVC-RT1", {PvcMain},
         {pvcQueue("08")});
    rows("blanks around the typed lot", {PvcRt1}, {}, {}, " A1X1501 ", Keep, {Success}, "PVC-RT1",
         {PvcMain}, {pvcQueue("08")});
    // For a product already in "MAIN" the memo keeps its earlier text and the bare row stays as it
    // was; only the queue gets a row.
    rows("known product", {PvcRt1}, pvc, {}, "A1X1501", Keep, {Success}, Earlier,
         {knownRow("PVC-RT1")}, {pvcQueue("08")});
    // The labels become "05" instead of the "08" that the order's 100 gives, which shows that the
    // text in Edit1 is used and that a leading "$" is accepted.
    rows("typed quantity wins", {PvcRt1}, pvc, {}, "A1X1501", "$24", {Success}, Earlier,
         {knownRow("PVC-RT1")}, {pvcQueue("05")});
    // A typed 0 counts as a quantity: it gives "00" labels and does not fall back to the order's
    // 100.
    rows("typed zero", {PvcRt1}, pvc, {}, "A1X1501", "0", {Success}, Earlier, {knownRow("PVC-RT1")},
         {pvcQueue("00")});
    // With Edit1 empty the import goes back to the order's 900, giving 53 labels. The dates run
    // from 2024/05/07 over 90 days to 2024/08/05.
    rows("Edit1 emptied: order's quantity", {AbsSt1}, {}, {}, "B25072", "", {Success}, "ABS-ST1",
         {mainRow("ABS-ST1", "B25072", "2024/05/07", "2024/08/05", "再濾", "2")},
         {queueRow("ABS-ST1", "B25072", "2024/05/07", "2024/08/05", "53")});
    rows("Edit5 empty", {PvcRt1}, {}, {}, "", Keep, {NoLot}, Earlier, none, none);
    // Blanks are not treated as an empty box: the message is NotFound, with nothing after the
    // colon because the lot is trimmed.
    rows("Edit5 blanks only", {PvcRt1}, {}, {}, "   ", Keep, {NotFound}, Earlier, none, none);
    rows("lot unknown", {PvcRt1}, {}, {}, " NOPE ", Keep, {NotFound + "NOPE"}, Earlier, none, none);
    // The lookup settles for the first of several orders, but the import demands exactly one and
    // writes nothing otherwise.
    rows("two orders for the lot", {PvcRt1, PvcRa1}, {}, {}, "A1X1501", Keep,
         {NotFound + "A1X1501"}, Earlier, none, none);
    rows("quantity no integer", {PvcRt1}, {}, {}, "A1X1501", "abc",
         {"failure: 'abc' is not a valid integer value."}, Earlier, none, none);
    rows("negative quantity typed", {PvcRt1}, {}, {}, "A1X1501", "-90", {Negative}, Earlier, none,
         none);
    rows("negative quantity from the order", {{"A1X1501", "PVC-RT1", -36}}, {}, {}, "A1X1501", "",
         {Negative}, Earlier, none, none);
    // The memo already shows "PE" although neither table gets a row: the product is noted there
    // before the date fails.
    rows("impossible date, new product", {BadDay}, {}, {}, "C14310", Keep,
         {"failure: '2024/04/31' is not a valid date."}, "PE", none, none);
    rows("impossible date, known product", {BadDay}, {"PE"}, {}, "C14310", Keep,
         {"failure: '2024/04/31' is not a valid date."}, Earlier, {knownRow("PE")}, none);
    // The duplicate is found only after the product master has been served, so the new "MAIN" row
    // stays while the queue remains unchanged.
    rows("already queued, new product", {PvcRt1}, {}, pvcQueued, "A1X1501", Keep, {Duplicate},
         "PVC-RT1", {PvcMain}, pvcQueued);
    rows("already queued, known product", {PvcRt1}, pvc, pvcQueued, "A1X1501", Keep, {Duplicate},
         Earlier, {knownRow("PVC-RT1")}, pvcQueued);
}

void CommandsTest::import()
{
    QFETCH(Backend, backend);
    QFETCH(Orders, orders);
    QFETCH(QStringList, known);
    QFETCH(Rows, queued);
    QFETCH(QString, typed);
    QFETCH(QString, quantity);
    QFETCH(QStringList, shown);
    QFETCH(QString, memo);
    QFETCH(Rows, main);
    QFETCH(Rows, queue);
    prepare(backend, orders, known, queued);
    Station station(backend);
    // Gives the memo a known text, so that an import which leaves it alone can be told from one
    // which empties it.
    station.memo()->setPlainText(Earlier);
    station.lookup(typed);
    if (quantity != Keep)
        station.type("Edit1", quantity);
    QVERIFY(station.button("SpeedButton8")->isEnabled());

    station.click("SpeedButton8");
    // The list covers everything since the window was created, so this also proves that the lookup
    // before the import showed no message.
    QCOMPARE(station.dialogs.shown, shown);
    QCOMPARE(station.memo()->toPlainText(), memo);
    // Every import disables the button, whether it succeeded, was refused or failed; the next
    // lookup enables it again.
    QVERIFY(!station.button("SpeedButton8")->isEnabled());
    QCOMPARE(mainRows(backend), main);
    QCOMPARE(queueRows(backend), queue);
}

void CommandsTest::importTwiceNeedsNewLookup_data()
{
    QTest::addColumn<Backend>("backend");
    for (const Backend& backend : testBackends())
        QTest::newRow(qPrintable(backend.name)) << backend;
}

// Covers the lock between two imports: the second click meets a disabled button and adds no
// message. A new lookup enables it, and the import that follows is refused as a duplicate, leaving
// one row in each table.
void CommandsTest::importTwiceNeedsNewLookup()
{
    QFETCH(Backend, backend);
    prepare(backend, {PvcRt1});
    Station station(backend);
    station.lookup(QStringLiteral("A1X1501"));
    station.click("SpeedButton8");
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    // Edit5 still holds the lot, so clicking the lookup button is enough.
    station.click("SpeedButton3");
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList({Success, Duplicate}));
    QCOMPARE(mainRows(backend), Rows{PvcMain});
    QCOMPARE(queueRows(backend), Rows{pvcQueue("08")});
}

void CommandsTest::failureMidCommand_data()
{
    QTest::addColumn<Backend>("backend");
    for (const Backend& backend : testBackends())
        QTest::newRow(qPrintable(backend.name)) << backend;
}

// A database failure ends the command with the driver's message; what was written before it
// stays, and the window goes on working.
void CommandsTest::failureMidCommand()
{
    QFETCH(Backend, backend);
    prepare(backend, {PvcRt1});
    // Only the copy gets the bad queue; `backend` keeps the real one, so the checks below can
    // still read the tables.
    Backend noQueue = backend;
    noQueue.queue = QStringLiteral("DSN=NoSuchQueue");
    {
        Station station(noQueue);
        station.lookup(QStringLiteral("A1X1501"));
        station.click("SpeedButton8");
        QCOMPARE(station.dialogs.shown.size(), 1);
        QVERIFY2(station.dialogs.shown.at(0).startsWith(QLatin1String("failure: [unixODBC]")),
                 qPrintable(station.dialogs.shown.at(0)));
        // The memo and the "MAIN" row come before the queue is used, so both are in place although
        // the command failed.
        QCOMPARE(station.memo()->toPlainText(), QStringLiteral("PVC-RT1"));
        QVERIFY(!station.button("SpeedButton8")->isEnabled());
        QCOMPARE(mainRows(backend), Rows{PvcMain});
    }

    // Starts on the tables as the first part left them, with the PVC-RT1 row in "MAIN" and an
    // empty queue.
    Station station(backend);
    station.lookup(QStringLiteral("A1X1501"));
    // Dropping the table after a good lookup makes the next one fail while the window still shows
    // the earlier result.
    FixtureSql(backend.erp, backend.erpPassword).exec(QStringLiteral("DROP TABLE \"MOCTA\""));
    station.lookup(QStringLiteral("B25072"));
    QCOMPARE(station.dialogs.shown.size(), 1);
    QVERIFY2(station.dialogs.shown.at(0).startsWith(QLatin1String("failure: ")),
             qPrintable(station.dialogs.shown.at(0)));
    // The failed lookup changes nothing in the window: the button, the quantity 100 and the
    // product name are still those of A1X1501.
    QVERIFY(station.button("SpeedButton8")->isEnabled());
    QCOMPARE(station.edit("Edit1")->text(), QStringLiteral("100"));
    QCOMPARE(station.status(), QStringLiteral("  品名: PVC-RT1"));

    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown.size(), 2);
    QVERIFY(station.dialogs.shown.at(1).startsWith(QLatin1String("failure: ")));
    // The one row is that of the first part; the import that failed here added nothing to either
    // table.
    QCOMPARE(mainRows(backend), Rows{PvcMain});
    QCOMPARE(queueRows(backend), Rows());
}

// Clearing empties both boxes and the status text but does not lock the import. The click after it
// is answered with NoLot, and only then is the button disabled.
void CommandsTest::clearingKeepsImportEnabled()
{
    const Backend backend = testBackend(QStringLiteral("sqlite-file"));
    prepare(backend, {PvcRt1});
    Station station(backend);
    station.lookup(QStringLiteral("A1X1501"));
    station.click("SpeedButton2");
    QCOMPARE(station.edit("Edit5")->text(), QString());
    QCOMPARE(station.edit("Edit1")->text(), QString());
    QCOMPARE(station.status(), QString());
    QVERIFY(station.button("SpeedButton8")->isEnabled());
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{NoLot});
    QVERIFY(!station.button("SpeedButton8")->isEnabled());
}

// The year is read afresh for each row: a year that turns between the product-master row
// and the print-queue row shows in the dates of each.
void CommandsTest::eachRowReadsTheYear()
{
    const Backend backend = testBackend(QStringLiteral("sqlite-file"));
    prepare(backend, {PvcRt1});
    const SteppingClock clock({2024, 2025});
    Station station(backend, &clock);
    station.lookup(QStringLiteral("A1X1501"));
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    // The first year read must go to this row: if the lookup read the clock as well, the dates
    // here would already be those of the second year.
    QCOMPARE(mainRows(backend), Rows{PvcMain});
    // Same lot and labels, one year later: 2025/10/15 plus 90 days is 2026/01/13.
    QCOMPARE(queueRows(backend),
             Rows{queueRow(QStringLiteral("PVC-RT1"), QStringLiteral("A1X1501"),
                           QStringLiteral("2025/10/15"), QStringLiteral("2026/01/13"),
                           QStringLiteral("08"))});
}

QTEST_MAIN(CommandsTest)
#include "tst_commands.moc"
