// The lookup command and the clearing of its boxes, driven through the real window over
// every backend.

#include "CommandRows.h"
#include "FixtureSql.h"
#include "StationHarness.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

// Checks what a lookup puts in Edit1 and the status bar, when those texts are kept or emptied, and
// whether the import stays enabled. The table-driven test fills the ERP with orders, types a lot
// and compares the boxes, with no dialog allowed. The other two take one Station through a longer
// run of commands, so their steps rest on the button state and texts that the step before left
// behind. Every test runs prepare before it builds its Station.
class LookupTest : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void failureKeepsEarlierTexts_data();
    void failureKeepsEarlierTexts();
    void clearingKeepsImportEnabled();
};

void LookupTest::lookup_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<Orders>("orders");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("status");
    const auto rows = [](const char* name, Orders orders, QString typed, QString quantity,
                         QString status) {
        addBackendRows(name, [&](QTestData& row, const Backend& backend) {
            row << backend << orders << typed << quantity << status;
        });
    };
    rows("found", {PvcRt1, AbsSt1}, "A1X1501", "100", "  品名: PVC-RT1");
    rows("blanks around the lot", {PvcRt1}, " A1X1501 ", "100", "  品名: PVC-RT1");
    // PVC-RA1 is listed second but sorts before PVC-RT1, so its quantity 50 is shown and not 100:
    // the order in which the rows were added does not count.
    rows("several orders: first by product", {PvcRt1, PvcRa1}, "A1X1501", "50", "  品名: PVC-RA1");
    // A lot without an order is no error to the lookup: it shows 0 and an empty product name, and
    // the complaint is left to the import.
    rows("not found", {PvcRt1}, "NOPE", "0", "  品名: ");
    rows("Edit5 empty", {PvcRt1}, "", "0", "  品名: ");
    rows("null quantity", {{"D3Y0101", "PP", std::nullopt}}, "D3Y0101", "0", "  品名: PP");
    rows("negative quantity", {{"D3Y0101", "PP", -36}}, "D3Y0101", "-36", "  品名: PP");
    rows("markup in the product name is text", {{"D3Y0101", "<b>PP</b><img src=x>", 10}}, "D3Y0101",
         "10", "  品名: <b>PP</b><img src=x>");
}

void LookupTest::lookup()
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
    // The text compared above would be the same if a label rendered markup, so the format is
    // checked as well; otherwise a product name could be drawn as HTML unnoticed.
    for (const char* panel : {"StatusPanel0", "StatusPanel1"})
        QCOMPARE(station.form().findChild<QLabel*>(panel)->textFormat(), Qt::PlainText);
    QCOMPARE(station.edit("Edit5")->text(), typed);
    QVERIFY(station.button("SpeedButton8")->isEnabled());
}

void LookupTest::failureKeepsEarlierTexts_data()
{
    QTest::addColumn<Backend>("backend");
    for (const Backend& backend : testBackends())
        QTest::newRow(qPrintable(backend.name)) << backend;
}

// A statement that fails (its table is gone) ends the lookup after it enabled the import;
// the boxes keep what the previous lookup of the same lot showed. Once the lot number is
// edited they are empty, and stay so when the lookup of the new lot fails; an import fails
// the same way.
void LookupTest::failureKeepsEarlierTexts()
{
    QFETCH(Backend, backend);
    prepare(backend, {PvcRt1});
    Station station(backend);
    station.lookup(QStringLiteral("A1X1501"));
    // The import switches SpeedButton8 off, so finding it enabled below proves that the failing
    // lookup switched it on again.
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    FixtureSql(backend.erp, backend.erpPassword).exec(QStringLiteral("DROP TABLE \"MOCTA\""));

    // Clicked directly and not through station.lookup, which types the lot first: an edit of Edit5
    // would empty the very texts this step expects to be kept.
    station.click("SpeedButton3");
    QCOMPARE(station.dialogs.shown.size(), 2);
    QVERIFY2(station.dialogs.shown.at(1).startsWith(QLatin1String("failure: ")),
             qPrintable(station.dialogs.shown.at(1)));
    QVERIFY(station.button("SpeedButton8")->isEnabled());
    QCOMPARE(station.edit("Edit1")->text(), QStringLiteral("100"));
    QCOMPARE(station.status(), QStringLiteral("  品名: PVC-RT1"));

    station.lookup(QStringLiteral("B25072"));
    QCOMPARE(station.dialogs.shown.size(), 3);
    QVERIFY(station.dialogs.shown.at(2).startsWith(QLatin1String("failure: ")));
    QCOMPARE(station.edit("Edit1")->text(), QString());
    QCOMPARE(station.status(), QString());

    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown.size(), 4);
    QVERIFY(station.dialogs.shown.at(3).startsWith(QLatin1String("failure: ")));
    QVERIFY(!station.button("SpeedButton8")->isEnabled());
    // The rows of the first import remain, and the failed one adds nothing.
    QCOMPARE(mainRows(backend), Rows{pvcMain()});
    QCOMPARE(queueRows(backend), Rows{pvcQueue(QStringLiteral("08"))});
}

void LookupTest::clearingKeepsImportEnabled()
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
    // Clearing emptied Edit5 but left the button on, so the import does run; it ends with NoLot
    // and, as after its other endings, switches the button off.
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{NoLot});
    QVERIFY(!station.button("SpeedButton8")->isEnabled());
}

QTEST_MAIN(LookupTest)
#include "tst_lookup.moc"
