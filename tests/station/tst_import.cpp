// The import command driven through the real window over every backend: each way it ends,
// what the clerk sees, and the rows in the product master and the print queue afterwards.

#include "CommandRows.h"
#include "StationHarness.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

namespace {

// Edit1 as the lookup left it.
const QString Keep = QStringLiteral("<keep>");
// What Memo1 holds before each import.
const QString Earlier = QStringLiteral("earlier product");

// For tests whose cases differ only by backend. Tests with further columns use addBackendRows,
// which joins the backend's name and the case's into the row name.
void addBackends()
{
    QTest::addColumn<Backend>("backend");
    for (const Backend& backend : testBackends())
        QTest::newRow(qPrintable(backend.name)) << backend;
}

// Holds for the harness's default clock, 1 July 2024. In B25072 the third character gives May and
// the next two the 7th; the expected expiry is 90 days on: 24 days left of May, 30 of June, 31 of
// July and 5 of August.
QStringList absMain()
{
    return mainRow(QStringLiteral("ABS-ST1"), QStringLiteral("B25072"),
                   QStringLiteral("2024/05/07"), QStringLiteral("2024/08/05"),
                   QStringLiteral("再濾"), QStringLiteral("2"));
}

// `labels` is left to the caller because it follows the quantity: the order's 900 gives 53, a
// typed 24 gives 04.
QStringList absQueue(const QString& labels)
{
    return queueRow(QStringLiteral("ABS-ST1"), QStringLiteral("B25072"),
                    QStringLiteral("2024/05/07"), QStringLiteral("2024/08/05"), labels);
}

} // namespace

// Each test sets up the databases with prepare, works a Station by clicks and keys, then compares
// the recorded messages and the rows of both tables. Qt Test runs a test once for each row of its
// _data function, or once if it has none. Since prepare empties the databases, no case depends on
// what an earlier one left.
class ImportTest : public QObject
{
    Q_OBJECT

private slots:
    void import_data();
    void import();
    void importTwiceNeedsNewLookup_data();
    void importTwiceNeedsNewLookup();
    void queueUnreachableKeepsProduct_data();
    void queueUnreachableKeepsProduct();
    void eachRowReadsTheYear();
    void turnOfTheYear_data();
    void turnOfTheYear();
    void editedLotForgetsLookup_data();
    void editedLotForgetsLookup();
    void quantityReadForOneOrderOnly_data();
    void quantityReadForOneOrderOnly();
    void rowsCarryTheStoredLot_data();
    void rowsCarryTheStoredLot();
};

// The columns fall into three groups: orders, known and queued are the state before; typed and
// quantity are what the clerk enters; shown, memo, main and queue are the outcome. The test
// fetches them by name, but the helper below streams them by position, so a new column must go to
// the same place in both.
void ImportTest::import_data()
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
        // Capturing by reference is sound because addBackendRows calls the inner lambda before it
        // returns. The expected values take no account of the backend, so all backends have to
        // behave alike.
        addBackendRows(name, [&](QTestData& row, const Backend& backend) {
            row << backend << orders << known << queued << typed << quantity << shown << memo
                << main << queue;
        });
    };
    const QStringList pvc{QStringLiteral("PVC-RT1")};
    const Rows pvcQueued{queuedRow(QStringLiteral("PVC-RT1"), QStringLiteral("A1X1501"))};
    const Rows none;

    // Adding a product to the master also puts its name in Memo1; the name is expected there
    // without the blanks the order stores after it.
    rows("new product", {PvcRt1}, {}, {}, "A1X1501", Keep, {Success}, "PVC-RT1", {pvcMain()},
         {pvcQueue("08")});
    rows("blanks around the typed lot", {PvcRt1}, {}, {}, " A1X1501 ", Keep, {Success}, "PVC-RT1",
         {pvcMain()}, {pvcQueue("08")});
    // A product already in the master keeps its bare row: nothing is filled in or added, and Memo1
    // still holds the earlier text.
    rows("known product", {PvcRt1}, pvc, {}, "A1X1501", Keep, {Success}, Earlier,
         {knownRow("PVC-RT1")}, {pvcQueue("08")});
    // The dollar sign is Pascal's prefix for hexadecimal, so $24 is read as 36, hence 05 labels.
    rows("typed quantity wins", {PvcRt1}, pvc, {}, "A1X1501", "$24", {Success}, Earlier,
         {knownRow("PVC-RT1")}, {pvcQueue("05")});
    // A typed zero is a quantity in its own right and queues 00 labels; only an emptied box, as in
    // the next case, falls back on the order's quantity.
    rows("typed zero", {PvcRt1}, pvc, {}, "A1X1501", "0", {Success}, Earlier, {knownRow("PVC-RT1")},
         {pvcQueue("00")});
    rows("Edit1 emptied: order's quantity", {AbsSt1}, {}, {}, "B25072", "", {Success}, "ABS-ST1",
         {absMain()}, {absQueue("53")});
    // An empty box and one with blanks end differently: the first is refused outright, while the
    // blanks pass that check and are looked up, giving a message with no lot after its colon.
    rows("Edit5 empty", {PvcRt1}, {}, {}, "", Keep, {NoLot}, Earlier, none, none);
    rows("Edit5 blanks only", {PvcRt1}, {}, {}, "   ", Keep, {NotFound}, Earlier, none, none);
    rows("lot unknown", {PvcRt1}, {}, {}, " NOPE ", Keep, {NotFound + "NOPE"}, Earlier, none, none);
    // Two orders for a lot count as not found, with the same message as none at all, since the
    // import cannot tell which is meant.
    rows("two orders for the lot", {PvcRt1, PvcRa1}, {}, {}, "A1X1501", Keep,
         {NotFound + "A1X1501"}, Earlier, none, none);
    rows("quantity no integer", {PvcRt1}, {}, {}, "A1X1501", "abc",
         {"failure: 'abc' is not a valid integer value."}, Earlier, none, none);
    // A nameless product would go in under the empty key, which every later nameless order
    // would then find.
    rows("product name null", {{"A1X1501", QString(), 100}}, {}, {}, " A1X1501", Keep,
         {NoProduct + "A1X1501"}, Earlier, none, none);
    // The master already holds a row under the empty name, which this trimmed name would match as
    // a known product; the refusal has to come before that search.
    rows("product name blanks only", {{"A1X1501", "  ", 100}}, {""}, {}, "A1X1501", Keep,
         {NoProduct + "A1X1501"}, Earlier, {knownRow("")}, none);
    rows("negative quantity typed", {PvcRt1}, {}, {}, "A1X1501", "-90", {Negative}, Earlier, none,
         none);
    // With Edit1 emptied the -36 comes from the order, so the check must cover both sources of the
    // quantity.
    rows("negative quantity from the order", {{"A1X1501", "PVC-RT1", -36}}, {}, {}, "A1X1501", "",
         {Negative}, Earlier, none, none);
    // Memo1 already shows PE although no row is written: the name is put there before the lot's
    // date is converted, and the conversion fails.
    rows("impossible date, new product", {BadDay}, {}, {}, "C14310", Keep,
         {"failure: '2024/04/31' is not a valid date."}, "PE", none, none);
    rows("impossible date, known product", {BadDay}, {"PE"}, {}, "C14310", Keep,
         {"failure: '2024/04/31' is not a valid date."}, Earlier, {knownRow("PE")}, none);
    // The product-master row is written before the queue is checked for a duplicate and stays
    // there when the import is refused.
    rows("already queued, new product", {PvcRt1}, {}, pvcQueued, "A1X1501", Keep, {Duplicate},
         "PVC-RT1", {pvcMain()}, pvcQueued);
    rows("already queued, known product", {PvcRt1}, pvc, pvcQueued, "A1X1501", Keep, {Duplicate},
         Earlier, {knownRow("PVC-RT1")}, pvcQueued);
}

void ImportTest::import()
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
    // A known text makes a memo that was left alone distinguishable from one that was cleared.
    station.memo()->setPlainText(Earlier);
    station.lookup(typed);
    // An empty `quantity` means a box the clerk emptied, so leaving Edit1 alone needs the separate
    // value Keep.
    if (quantity != Keep)
        station.type("Edit1", quantity);
    // The import is offered even when the lookup found no order; the cases with an unknown lot
    // rely on this to reach its message.
    QVERIFY(station.button("SpeedButton8")->isEnabled());

    station.click("SpeedButton8");
    // The whole list is compared, so the lookup before the import must have shown nothing, even
    // for a lot it did not find.
    QCOMPARE(station.dialogs.shown, shown);
    QCOMPARE(station.memo()->toPlainText(), memo);
    // Holds for success, refusal and failure alike: after an import the button stays off until
    // there is a new lookup.
    QVERIFY(!station.button("SpeedButton8")->isEnabled());
    QCOMPARE(mainRows(backend), main);
    QCOMPARE(queueRows(backend), queue);
}

void ImportTest::importTwiceNeedsNewLookup_data()
{
    addBackends();
}

void ImportTest::importTwiceNeedsNewLookup()
{
    QFETCH(Backend, backend);
    prepare(backend, {PvcRt1});
    Station station(backend);
    station.lookup(QStringLiteral("A1X1501"));
    station.click("SpeedButton8");
    // The first import disabled the button, so this click does nothing; the list below still holds
    // the single Success.
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    // Edit5 still holds the lot, so clicking the lookup button alone enables the import again,
    // which now meets its own earlier row and ends in Duplicate.
    station.click("SpeedButton3");
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList({Success, Duplicate}));
    QCOMPARE(mainRows(backend), Rows{pvcMain()});
    QCOMPARE(queueRows(backend), Rows{pvcQueue("08")});
}

void ImportTest::queueUnreachableKeepsProduct_data()
{
    addBackends();
}

// A data source that is not defined ends the import with the station's line and the driver
// manager's words; the product-master row written before stays.
void ImportTest::queueUnreachableKeepsProduct()
{
    QFETCH(Backend, backend);
    prepare(backend, {PvcRt1});
    // Only the station gets the changed setting. The databases are prepared and read back through
    // `backend`, so the real queue can be checked to have stayed empty.
    Backend noQueue = backend;
    noQueue.queue = QStringLiteral("DSN=NoSuchQueue");
    Station station(noQueue);
    station.lookup(QStringLiteral("A1X1501"));
    station.click("SpeedButton8");
    // Checked first because at(0) needs an entry; a failed QCOMPARE returns from the test.
    QCOMPARE(station.dialogs.shown.size(), 1);
    QVERIFY2(station.dialogs.shown.at(0).startsWith(
                 QStringLiteral("failure: 列印佇列：這台電腦沒有名為「NoSuchQueue」的 ODBC "
                                "資料來源。請資訊人員（IT）在這台電腦的 ODBC 設定中建立它。\n")),
             qPrintable(station.dialogs.shown.at(0)));
    QVERIFY2(station.dialogs.shown.at(0).contains(QLatin1String("Data source name not found")),
             qPrintable(station.dialogs.shown.at(0)));
    QCOMPARE(station.memo()->toPlainText(), QStringLiteral("PVC-RT1"));
    QVERIFY(!station.button("SpeedButton8")->isEnabled());
    QCOMPARE(mainRows(backend), Rows{pvcMain()});
    QCOMPARE(queueRows(backend), Rows());
}

// The year is read afresh for each row: a year that turns between the product-master row
// and the print-queue row shows in the dates of each.
void ImportTest::eachRowReadsTheYear()
{
    const Backend backend = testBackend(QStringLiteral("sqlite-file"));
    prepare(backend, {PvcRt1});
    // The first read of the clock must be the one for the product-master row: a read during the
    // lookup would use up the 2024 date and move both rows to 2025. On 1 July 2025, 15 October
    // 2025 is 106 days away and 15 October 2024 is 259, so the queue row is dated 2025.
    const SteppingClock clock({QDate(2024, 7, 1), QDate(2025, 7, 1)});
    Station station(backend, &clock);
    station.lookup(QStringLiteral("A1X1501"));
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    QCOMPARE(mainRows(backend), Rows{pvcMain()});
    QCOMPARE(queueRows(backend),
             Rows{queueRow(QStringLiteral("PVC-RT1"), QStringLiteral("A1X1501"),
                           QStringLiteral("2025/10/15"), QStringLiteral("2026/01/13"),
                           QStringLiteral("08"))});
}

void ImportTest::turnOfTheYear_data()
{
    QTest::addColumn<QString>("lot");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("expires");
    // The third character, 1, is January and 05 the day. From 28 December 2026, 5 January 2027 is
    // 8 days off and 5 January 2026 is 357, so the next year is taken.
    QTest::newRow("January lot on 28 December: next year")
        << "PA105A001" << QDate(2026, 12, 28) << "2027/01/05"
        << "2027/04/05";
    // Z stands for December. From 3 January 2027, 28 December 2026 is 6 days back and 28 December
    // 2027 is 359 ahead, so the previous year is taken.
    QTest::newRow("December lot on 3 January: previous year")
        << "PAZ28A002" << QDate(2027, 1, 3) << "2026/12/28"
        << "2027/03/28";
}

// Lots cross the year end: each row takes the year that dates the lot nearest to the day.
void ImportTest::turnOfTheYear()
{
    QFETCH(QString, lot);
    QFETCH(QDate, today);
    QFETCH(QString, made);
    QFETCH(QString, expires);
    const Backend backend = testBackend(QStringLiteral("sqlite-file"));
    prepare(backend, {{lot, QStringLiteral("PP-H500"), 1200}});
    // Declared before the station, which is given its address, so that it is destroyed after it.
    const FixedClock clock(today);
    Station station(backend, &clock);
    station.lookup(lot);
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    const QString product = QStringLiteral("PP-H500");
    QCOMPARE(mainRows(backend), Rows{mainRow(product, lot, made, expires, QStringLiteral("新材"),
                                             QStringLiteral("A"))});
    QCOMPARE(queueRows(backend), Rows{queueRow(product, lot, made, expires, QStringLiteral("69"))});
}

void ImportTest::editedLotForgetsLookup_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("edit");   // how the clerk changes Edit5 after looking up A1X1501
    QTest::addColumn<QString>("before"); // typed into Edit1 before that, if anything
    QTest::addColumn<QString>("after");  // typed into Edit1 after it, if anything
    QTest::addColumn<Rows>("main");
    QTest::addColumn<Rows>("queue");
    // `edit` is a small command that the test takes apart: "type " or "paste " followed by the new
    // lot, and anything else means retyping the last character.
    const auto rows = [](const char* name, QString edit, QString before, QString after, Rows main,
                         Rows queue) {
        addBackendRows(name, [&](QTestData& row, const Backend& backend) {
            row << backend << edit << before << after << main << queue;
        });
    };
    rows("another lot typed: its own quantity", "type B25072", "", "", {absMain()},
         {absQueue("53")});
    rows("another lot pasted: its own quantity", "paste B25072", "", "", {absMain()},
         {absQueue("53")});
    rows("quantity typed after the edit wins", "type B25072", "", "24", {absMain()},
         {absQueue("04")});
    // Edit5 ends with the text it had before, yet the change alone drops the typed 24: the labels
    // come from the order's 100.
    rows("same lot retyped: a corrected quantity is gone too", "retype last character", "24", "",
         {pvcMain()}, {pvcQueue("08")});
}

// Edit1 and the status bar describe the lot looked up; once the clerk changes the lot number,
// they are emptied, and the import takes the quantity of the order it finds.
void ImportTest::editedLotForgetsLookup()
{
    QFETCH(Backend, backend);
    QFETCH(QString, edit);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(Rows, main);
    QFETCH(Rows, queue);
    prepare(backend, {PvcRt1, AbsSt1});
    Station station(backend);
    station.lookup(QStringLiteral("A1X1501"));
    QCOMPARE(station.edit("Edit1")->text(), QStringLiteral("100"));
    if (!before.isEmpty())
        station.type("Edit1", before);

    QLineEdit* lot = station.edit("Edit5");
    lot->setFocus();
    if (edit.startsWith(QLatin1String("type "))) {
        station.type("Edit5", edit.mid(5));
    } else if (edit.startsWith(QLatin1String("paste "))) {
        // A paste reaches the box as one change of text instead of one for each key, and must
        // clear the lookup just the same.
        QGuiApplication::clipboard()->setText(edit.mid(6));
        lot->selectAll();
        QTest::keyClick(lot, Qt::Key_V, Qt::ControlModifier);
    } else {
        // End puts the cursor behind the last character, so A1X1501 becomes A1X150 and then
        // A1X1501 again.
        QTest::keyClick(lot, Qt::Key_End);
        QTest::keyClick(lot, Qt::Key_Backspace);
        QTest::keyClick(lot, Qt::Key_1);
    }
    // Checked before anything else is typed: the edit itself empties the box, not the later
    // import. A quantity typed from here on belongs to the new lot and is kept.
    QCOMPARE(station.edit("Edit1")->text(), QString());
    QCOMPARE(station.status(), QString());
    QVERIFY(station.button("SpeedButton8")->isEnabled());

    if (!after.isEmpty())
        station.type("Edit1", after);
    // No new lookup is made: the import finds the order for the edited lot by itself.
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    QCOMPARE(mainRows(backend), main);
    QCOMPARE(queueRows(backend), queue);
}

void ImportTest::quantityReadForOneOrderOnly_data()
{
    addBackends();
}

// Of a lot with two orders, the first's quantity does not fit in 32 bits (a fraction, so that
// SQLite holds it as a real number): the lookup, which shows that quantity, fails on it; the
// import finds the lot ambiguous before reading it.
void ImportTest::quantityReadForOneOrderOnly()
{
    QFETCH(Backend, backend);
    const QString lot = QStringLiteral("E5Y2001");
    // 3000000000.5 is above 2147483647, the largest signed 32-bit integer. PE-A also sorts before
    // PE-B, so the lookup, which orders by name within a lot, meets the oversized quantity first.
    prepare(backend, {{lot, QStringLiteral("PE-A"), 3e9 + 0.5}, {lot, QStringLiteral("PE-B"), 10}});
    Station station(backend);
    station.lookup(lot);
    QCOMPARE(station.dialogs.shown.size(), 1);
    // Only the start of the number is compared, which leaves open how a backend writes the
    // fraction.
    QVERIFY2(station.dialogs.shown.at(0).startsWith(QLatin1String("failure: '3000000000")),
             qPrintable(station.dialogs.shown.at(0)));
    station.click("SpeedButton8");
    // mid(1) skips the lookup's failure. A second failure here, in place of NotFound, would mean
    // that the import read the quantity before counting the orders.
    QCOMPARE(station.dialogs.shown.mid(1), QStringList{NotFound + lot});
    QCOMPARE(mainRows(backend), Rows());
    QCOMPARE(queueRows(backend), Rows());
}

void ImportTest::rowsCarryTheStoredLot_data()
{
    addBackends();
}

// The ERP compares lot numbers without regard to case: a lot typed in lower case finds its
// order, and the rows and their dates carry the lot as the order holds it.
void ImportTest::rowsCarryTheStoredLot()
{
    QFETCH(Backend, backend);
    prepare(backend, {PvcRt1}, {}, {}, LotComparison::IgnoringCase);
    Station station(backend);
    // The x is also the lot's month letter, so the dates expected below show that it is understood
    // after being typed in lower case.
    station.lookup(QStringLiteral("a1x1501"));
    QCOMPARE(station.edit("Edit1")->text(), QStringLiteral("100"));
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    QCOMPARE(mainRows(backend), Rows{pvcMain()});
    QCOMPARE(queueRows(backend), Rows{pvcQueue("08")});
}

// QTEST_MAIN creates the application object that the station's widgets need. The moc file is
// included below because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(ImportTest)
#include "tst_import.moc"
