// The import command driven through the real window over every backend: each way it ends,
// what the clerk sees, and the rows in the product master and the print queue afterwards.

#include "CommandRows.h"
#include "StationHarness.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

namespace {

// Edit1 as the lookup left it.
const QString Keep = QStringLiteral("<keep>");
// What Memo1 holds before each import.
const QString Earlier = QStringLiteral("earlier product");

} // namespace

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
};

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
        addBackendRows(name, [&](QTestData& row, const Backend& backend) {
            row << backend << orders << known << queued << typed << quantity << shown << memo
                << main << queue;
        });
    };
    const QStringList pvc{QStringLiteral("PVC-RT1")};
    const Rows pvcQueued{queuedRow(QStringLiteral("PVC-RT1"), QStringLiteral("A1X1501"))};
    const Rows none;

    rows("new product", {PvcRt1}, {}, {}, "A1X1501", Keep, {Success}, "PVC-RT1", {pvcMain()},
         {pvcQueue("08")});
    rows("blanks around the typed lot", {PvcRt1}, {}, {}, " A1X1501 ", Keep, {Success}, "PVC-RT1",
         {pvcMain()}, {pvcQueue("08")});
    rows("known product", {PvcRt1}, pvc, {}, "A1X1501", Keep, {Success}, Earlier,
         {knownRow("PVC-RT1")}, {pvcQueue("08")});
    rows("typed quantity wins", {PvcRt1}, pvc, {}, "A1X1501", "$24", {Success}, Earlier,
         {knownRow("PVC-RT1")}, {pvcQueue("05")});
    rows("typed zero", {PvcRt1}, pvc, {}, "A1X1501", "0", {Success}, Earlier, {knownRow("PVC-RT1")},
         {pvcQueue("00")});
    rows("Edit1 emptied: order's quantity", {AbsSt1}, {}, {}, "B25072", "", {Success}, "ABS-ST1",
         {mainRow("ABS-ST1", "B25072", "2024/05/07", "2024/08/05", "再濾", "2")},
         {queueRow("ABS-ST1", "B25072", "2024/05/07", "2024/08/05", "53")});
    rows("Edit5 empty", {PvcRt1}, {}, {}, "", Keep, {NoLot}, Earlier, none, none);
    rows("Edit5 blanks only", {PvcRt1}, {}, {}, "   ", Keep, {NotFound}, Earlier, none, none);
    rows("lot unknown", {PvcRt1}, {}, {}, " NOPE ", Keep, {NotFound + "NOPE"}, Earlier, none, none);
    rows("two orders for the lot", {PvcRt1, PvcRa1}, {}, {}, "A1X1501", Keep,
         {NotFound + "A1X1501"}, Earlier, none, none);
    rows("quantity no integer", {PvcRt1}, {}, {}, "A1X1501", "abc",
         {"failure: 'abc' is not a valid integer value."}, Earlier, none, none);
    rows("negative quantity typed", {PvcRt1}, {}, {}, "A1X1501", "-90", {Negative}, Earlier, none,
         none);
    rows("negative quantity from the order", {{"A1X1501", "PVC-RT1", -36}}, {}, {}, "A1X1501", "",
         {Negative}, Earlier, none, none);
    rows("impossible date, new product", {BadDay}, {}, {}, "C14310", Keep,
         {"failure: '2024/04/31' is not a valid date."}, "PE", none, none);
    rows("impossible date, known product", {BadDay}, {"PE"}, {}, "C14310", Keep,
         {"failure: '2024/04/31' is not a valid date."}, Earlier, {knownRow("PE")}, none);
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
    station.memo()->setPlainText(Earlier);
    station.lookup(typed);
    if (quantity != Keep)
        station.type("Edit1", quantity);
    QVERIFY(station.button("SpeedButton8")->isEnabled());

    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, shown);
    QCOMPARE(station.memo()->toPlainText(), memo);
    QVERIFY(!station.button("SpeedButton8")->isEnabled());
    QCOMPARE(mainRows(backend), main);
    QCOMPARE(queueRows(backend), queue);
}

void ImportTest::importTwiceNeedsNewLookup_data()
{
    QTest::addColumn<Backend>("backend");
    for (const Backend& backend : testBackends())
        QTest::newRow(qPrintable(backend.name)) << backend;
}

void ImportTest::importTwiceNeedsNewLookup()
{
    QFETCH(Backend, backend);
    prepare(backend, {PvcRt1});
    Station station(backend);
    station.lookup(QStringLiteral("A1X1501"));
    station.click("SpeedButton8");
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    station.click("SpeedButton3");
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList({Success, Duplicate}));
    QCOMPARE(mainRows(backend), Rows{pvcMain()});
    QCOMPARE(queueRows(backend), Rows{pvcQueue("08")});
}

void ImportTest::queueUnreachableKeepsProduct_data()
{
    QTest::addColumn<Backend>("backend");
    for (const Backend& backend : testBackends())
        QTest::newRow(qPrintable(backend.name)) << backend;
}

// A database that does not answer ends the import with the driver's message; the
// product-master row written before stays.
void ImportTest::queueUnreachableKeepsProduct()
{
    QFETCH(Backend, backend);
    prepare(backend, {PvcRt1});
    Backend noQueue = backend;
    noQueue.queue = QStringLiteral("DSN=NoSuchQueue");
    Station station(noQueue);
    station.lookup(QStringLiteral("A1X1501"));
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown.size(), 1);
    QVERIFY2(station.dialogs.shown.at(0).startsWith(QLatin1String("failure: [unixODBC]")),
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
    const SteppingClock clock({2024, 2025});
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

QTEST_MAIN(ImportTest)
#include "tst_import.moc"
