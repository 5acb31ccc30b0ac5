// The window in scanner mode, driven by key events alone as a barcode scanner and a clerk's
// keyboard drive it: a scan and Enter look up, Enter in the quantity imports, the focus goes
// back to the lot for the next scan whatever the import's outcome, every command has its
// key, full-width input goes in as ASCII, and status panel 1 tells what the window waits
// for. Without the setting none of it happens.

#include "CommandRows.h"
#include "FaultyNetwork.h"
#include "StationHarness.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const QStringList ScannerMode{QStringLiteral("ScannerMode=true")};

QWidget* focused()
{
    return QApplication::focusWidget();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused(), key, modifiers);
}

// A scan: the lot's characters, then Enter.
void scan(const QString& lot)
{
    typeCharacters(focused(), lot);
    press(Qt::Key_Return);
}

QString focusName()
{
    return focused() ? focused()->objectName() : QString();
}

} // namespace

class ScannerTest : public QObject
{
    Q_OBJECT

private slots:
    void scannerFlow_data();
    void scannerFlow();
    void scanReplacesLot_data();
    void scanReplacesLot();
    void everyCommandByKey();
    void fullWidthTyped_data();
    void fullWidthTyped();
    void waitNotice_data();
    void waitNotice();
    void withoutScannerMode();
};

void ScannerTest::scannerFlow_data()
{
    QTest::addColumn<Orders>("orders");
    QTest::addColumn<Rows>("queued");
    QTest::addColumn<bool>("queueMissing"); // the print queue's data source does not exist
    QTest::addColumn<QString>("lot");       // as scanned
    QTest::addColumn<QString>("quantity");  // typed over the looked-up one; empty: kept
    QTest::addColumn<QString>("asShown");   // the lot, and the quantity, as the fields show them
    QTest::addColumn<QString>("quantityShown");
    QTest::addColumn<QString>("afterLookup"); // the focus, and panel 1's text
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("shown"); // the import's message (a failure: its start)
    QTest::addColumn<Rows>("queue");

    const Orders orders{PvcRt1, AbsSt1};
    const Rows pvcQueued{queuedRow(QStringLiteral("PVC-RT1"), QStringLiteral("A1X1501"))};
    QTest::newRow("found") << orders << Rows() << false << "A1X1501"
                           << ""
                           << "A1X1501"
                           << "100"
                           << "Edit1"
                           << "" << Success << Rows{pvcQueue("08")};
    QTest::newRow("quantity typed over") << orders << Rows() << false << "A1X1501"
                                         << "$24"
                                         << "A1X1501"
                                         << "$24"
                                         << "Edit1"
                                         << "" << Success << Rows{pvcQueue("05")};
    QTest::newRow("full-width lot and quantity") << orders << Rows() << false << "Ａ１Ｘ１５０１"
                                                 << "１２００"
                                                 << "A1X1501"
                                                 << "1200"
                                                 << "Edit1"
                                                 << "" << Success << Rows{pvcQueue("69")};
    QTest::newRow("not found") << orders << Rows() << false << "NOPE"
                               << ""
                               << "NOPE"
                               << ""
                               << "Edit5"
                               << "找不到批號 NOPE 的製令" << NotFound + "NOPE" << Rows();
    QTest::newRow("duplicate") << orders << pvcQueued << false << "A1X1501"
                               << ""
                               << "A1X1501"
                               << "100"
                               << "Edit1"
                               << "" << Duplicate << pvcQueued;
    QTest::newRow("failure") << orders << Rows() << true << "A1X1501"
                             << ""
                             << "A1X1501"
                             << "100"
                             << "Edit1"
                             << ""
                             << "failure: " << Rows();
}

// Scan and Enter look up; the quantity takes the focus, selected, and Enter imports (from the
// lot, where the lookup found nothing, F3 does). Whatever the outcome the lot has the focus
// again, selected, and the next scan replaces it and looks up the next lot.
void ScannerTest::scannerFlow()
{
    QFETCH(Orders, orders);
    QFETCH(Rows, queued);
    QFETCH(bool, queueMissing);
    QFETCH(QString, lot);
    QFETCH(QString, quantity);
    QFETCH(QString, asShown);
    QFETCH(QString, quantityShown);
    QFETCH(QString, afterLookup);
    QFETCH(QString, notice);
    QFETCH(QString, shown);
    QFETCH(Rows, queue);

    Backend backend = testBackend(QStringLiteral("sqlite-odbc"));
    prepare(backend, orders, {}, queued);
    const Backend prepared = backend;
    if (queueMissing)
        backend.queue = QStringLiteral("DSN=NoSuchQueue");
    Station station(backend, ScannerMode);
    QLineEdit* edit5 = station.edit("Edit5");
    QLineEdit* edit1 = station.edit("Edit1");
    QCOMPARE(focused(), edit5);

    scan(lot);
    QCOMPARE(edit5->text(), asShown);
    QCOMPARE(focusName(), afterLookup);
    QCOMPARE(station.notice(), notice);
    QCOMPARE(station.dialogs.shown, QStringList());
    if (afterLookup == QLatin1String("Edit1")) {
        QCOMPARE(edit1->text(), QStringLiteral("100"));
        QCOMPARE(edit1->selectedText(), QStringLiteral("100"));
        if (!quantity.isEmpty())
            typeCharacters(focused(), quantity);
        QCOMPARE(edit1->text(), quantityShown);
        press(Qt::Key_Return);
    } else {
        QCOMPARE(edit1->text(), QStringLiteral("0"));
        QCOMPARE(station.status(), QStringLiteral("  品名: "));
        QCOMPARE(edit5->selectedText(), asShown);
        press(Qt::Key_F3);
    }
    QCOMPARE(station.dialogs.shown.size(), 1);
    QVERIFY2(station.dialogs.shown.at(0).startsWith(shown),
             qPrintable(station.dialogs.shown.at(0)));
    QCOMPARE(queueRows(prepared), queue);
    QCOMPARE(focused(), edit5);
    QCOMPARE(edit5->selectedText(), asShown);
    QCOMPARE(station.notice(), QString());

    scan(AbsSt1.lot);
    QCOMPARE(edit5->text(), AbsSt1.lot);
    QCOMPARE(edit1->text(), QStringLiteral("900"));
    QCOMPARE(station.status(), QStringLiteral("  品名: ABS-ST1"));
    QCOMPARE(focused(), edit1);
}

void ScannerTest::scanReplacesLot_data()
{
    QTest::addColumn<QString>("before"); // how the box came to hold its text
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("looked up, the selection clicked away") << "lookup"
                                                           << "B25072"
                                                           << "B25072";
    QTest::newRow("nine characters typed: the tenth refused") << "typed full"
                                                              << "B25072"
                                                              << "A1X150123";
    QTest::newRow("a lot being typed is added to") << "typed"
                                                   << "01"
                                                   << "A1X1501";
    QTest::newRow("a looked-up lot, edited, is added to") << "lookup, edited"
                                                          << "Z"
                                                          << "A1X150Z";
}

// A box that holds the lot of a lookup, selected or not, is replaced by what is typed next;
// a lot being typed or corrected is not.
void ScannerTest::scanReplacesLot()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    const Backend backend = testBackend(QStringLiteral("sqlite-file"));
    prepare(backend, {PvcRt1});
    Station station(backend, ScannerMode);
    QLineEdit* edit5 = station.edit("Edit5");
    if (before.startsWith(QLatin1String("lookup"))) {
        scan(PvcRt1.lot);
        QTest::mouseClick(edit5, Qt::LeftButton, {}, QPoint(4, edit5->height() / 2));
        QCOMPARE(focused(), edit5);
        QVERIFY(!edit5->hasSelectedText());
        if (before.endsWith(QLatin1String("edited"))) {
            press(Qt::Key_End);
            press(Qt::Key_Backspace);
        }
    } else {
        typeCharacters(focused(), before == QLatin1String("typed full")
                                      ? QStringLiteral("A1X150123")
                                      : QStringLiteral("A1X15"));
        press(Qt::Key_Left);
    }
    if (before == QLatin1String("typed"))
        press(Qt::Key_End);
    typeCharacters(focused(), typed);
    QCOMPARE(edit5->text(), kept);
}

// A clerk's round by keyboard alone; each key is told after its button's hint.
void ScannerTest::everyCommandByKey()
{
    const Backend backend = testBackend(QStringLiteral("sqlite-file"));
    prepare(backend, {PvcRt1});
    Station station(backend, ScannerMode);
    const QStringList tips{
        station.button("SpeedButton3")->toolTip(), station.button("SpeedButton8")->toolTip(),
        station.button("SpeedButton2")->toolTip(), station.edit("Edit1")->toolTip()};
    QCOMPARE(tips, QStringList({"查詢（F2）", "將資料匯入列印佇列（F3）", "清空LOTNO欄位（F4）",
                                "預計產量（Enter 匯入）"}));
    QCOMPARE(station.button("SpeedButton3")->property("hint").toString(), QStringLiteral("查詢"));

    press(Qt::Key_F3); // no lookup yet: the import button is disabled, and so is its key
    QCOMPARE(station.dialogs.shown, QStringList());
    typeCharacters(focused(), PvcRt1.lot);
    press(Qt::Key_F2);
    QCOMPARE(station.edit("Edit1")->text(), QStringLiteral("100"));
    QCOMPARE(focusName(), QStringLiteral("Edit1"));
    press(Qt::Key_F3);
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    QCOMPARE(station.memo()->toPlainText(), QStringLiteral("PVC-RT1"));
    QVERIFY(!station.button("SpeedButton8")->isEnabled());
    press(Qt::Key_F4);
    QCOMPARE(station.edit("Edit5")->text(), QString());
    QCOMPARE(station.edit("Edit1")->text(), QString());
    QCOMPARE(station.status(), QString());
    press(Qt::Key_Tab); // to Memo1: F5 works from there as from anywhere
    QCOMPARE(focused(), station.memo());
    press(Qt::Key_F5);
    QCOMPARE(station.memo()->toPlainText(), QString());
    QCOMPARE(queueRows(backend), Rows{pvcQueue("08")});
    press(Qt::Key_X, Qt::AltModifier);
    QTRY_VERIFY(!station.form().isVisible());
}

void ScannerTest::fullWidthTyped_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("lot: letters and digits") << "Edit5"
                                             << "ＰＡ２０３Ｂ００２"
                                             << "PA203B002";
    QTest::newRow("lot: lower case, mixed widths") << "Edit5"
                                                   << "pａ2０3b"
                                                   << "pa203b";
    QTest::newRow("lot: a tenth full-width character refused") << "Edit5"
                                                               << "ＰＡ２０３Ｂ００２Ｘ"
                                                               << "PA203B002";
    QTest::newRow("lot: Chinese and full-width signs stay") << "Edit5"
                                                            << "批１－Ａ　"
                                                            << "批1－A　";
    QTest::newRow("quantity: digits") << "Edit1"
                                      << "１２００"
                                      << "1200";
    QTest::newRow("quantity: typed between ASCII digits") << "Edit1"
                                                          << "1２0"
                                                          << "120";
}

// What the clerk sees is what the rules read: converted in the field, as typed.
void ScannerTest::fullWidthTyped()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    Station station(unreachableBackend(), ScannerMode);
    QLineEdit* edit = station.edit(qPrintable(field));
    edit->setFocus();
    typeCharacters(focused(), typed);
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->cursorPosition(), int(text.size()));
}

// A data source's replies are lost: after half a second panel 1 names it (as the failure
// message does) and its bound; it is empty before, and once the answer (the bound's failure)
// has come. An import names the data source whose unit it waits for.
void ScannerTest::waitNotice_data()
{
    QTest::addColumn<bool>("erp"); // the ERP's replies are lost, else the print queue's
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("source");
    QTest::newRow("lookup, the ERP silent")
        << true << int(Qt::Key_F2) << QStringLiteral("ERP 製令資料庫");
    QTest::newRow("import, the print queue silent after its lookup and product")
        << false << int(Qt::Key_F3) << QStringLiteral("列印佇列");
}

void ScannerTest::waitNotice()
{
    QFETCH(bool, erp);
    QFETCH(int, key);
    QFETCH(QString, source);
    const Backend pg = testBackend(QStringLiteral("postgresql"));
    prepare(pg, {PvcRt1});
    FaultProxy proxy(postgresPort());
    Backend faulty = pg;
    (erp ? faulty.erp : faulty.queue) = withPort(erp ? pg.erp : pg.queue, proxy.port());
    constexpr int Bound = 2;
    Station station(faulty, ScannerMode, WaitBounds{Bound, Bound});
    scan(PvcRt1.lot); // connects, so that the wait below is a statement's
    QCOMPARE(station.edit("Edit1")->text(), QStringLiteral("100"));
    if (!erp) { // a first import connects the print queue; the second finds its lot queued
        press(Qt::Key_F3);
        QCOMPARE(station.dialogs.shown.size(), 1);
        station.dialogs.shown.clear();
        scan(PvcRt1.lot);
    }

    proxy.swallowReplies();
    QStringList seen;
    for (const int ms : {200, 1200})
        QTimer::singleShot(ms, &station.form(), [&] { seen << station.notice(); });
    press(Qt::Key(key));
    QCOMPARE(station.notice(), QString());
    QCOMPARE(station.dialogs.shown.size(), 1);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0), QString());
    const QRegularExpressionMatch waiting =
        QRegularExpression(QStringLiteral("^等候(.+)回應，最多 (\\d+) 秒$")).match(seen.at(1));
    QVERIFY2(waiting.hasMatch(), qPrintable(seen.at(1)));
    QCOMPARE(waiting.captured(1), source);
    QCOMPARE(waiting.captured(2).toInt(), Bound);
    const QString failure = station.dialogs.shown.at(0);
    QVERIFY2(failure.contains(source + QStringLiteral("：")), qPrintable(failure));
    QCOMPARE(focused(), station.edit("Edit5"));
}

// Enter, Esc and the function keys start nothing, full-width text stays as typed, and panel 1
// stays empty, also after a lookup that found no order.
void ScannerTest::withoutScannerMode()
{
    const Backend backend = testBackend(QStringLiteral("sqlite-file"));
    prepare(backend, {PvcRt1});
    Station station(backend);
    typeCharacters(focused(), QStringLiteral("ＮＯＰＥ"));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_F2, Qt::Key_F3,
                              Qt::Key_F4, Qt::Key_F5})
        press(key);
    QCOMPARE(station.dialogs.shown, QStringList());
    QCOMPARE(station.edit("Edit1")->text(), QString());
    QCOMPARE(station.edit("Edit5")->text(), QStringLiteral("ＮＯＰＥ"));
    station.click("SpeedButton3");
    QCOMPARE(station.edit("Edit1")->text(), QStringLiteral("0"));
    QCOMPARE(station.status(), QStringLiteral("  品名: "));
    QCOMPARE(station.notice(), QString());
    QCOMPARE(focused(), station.edit("Edit5"));
    QCOMPARE(station.edit("Edit5")->selectedText(), QString());
    QCOMPARE(station.button("SpeedButton3")->toolTip(), QStringLiteral("查詢"));
}

QTEST_MAIN(ScannerTest)
#include "tst_scanner.moc"
