// The window under the keyboard and the small commands: focus and tab order, the lot number's
// length, keys that start nothing, Alt+X, the clear buttons, and that nothing reaches a
// database before a command runs. Over settings that no database answers.

#include "StationHarness.h"

#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

// Each test builds its own Station, so no window state passes from one test to the next. A slot
// ending in _data supplies the rows for the slot of the same name, which runs once per row.
class WindowKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void focusAndTabOrder();
    void lotNumberTakesNineCharacters_data();
    void lotNumberTakesNineCharacters();
    void enterAndEscStartNoCommand();
    void altXCloses_data();
    void altXCloses();
    void clearButtonsWithoutDatabase();
    void startUpContactsNoDatabase();
};

// Checks the focus policies first, then walks the tab order with real key events, starting from
// the box that has the focus when the window opens.
void WindowKeysTest::focusAndTabOrder()
{
    Station station(unreachableBackend());
    TForm1& form = station.form();
    // findChildren descends through all levels, so controls nested inside group boxes are checked
    // too. The failure message carries the object name, as the loop would otherwise not tell which
    // widget failed.
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        if (qobject_cast<QToolButton*>(widget) || qobject_cast<QLabel*>(widget) ||
            qobject_cast<QGroupBox*>(widget))
            QVERIFY2(widget->focusPolicy() == Qt::NoFocus, qPrintable(widget->objectName()));
    }
    QCOMPARE(QApplication::focusWidget(), station.edit("Edit5"));
    // Edit5, where the walk starts, comes last: three Tabs have to lead back to it, which proves
    // that the order is a closed ring with no further stop.
    const char* order[] = {"Memo1", "Edit1", "Edit5"};
    for (const char* next : order) {
        // The key goes to whichever widget holds the focus now, so each step continues from where
        // the last one really ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(next));
    }
}

// Every row's kept text is nine characters long, which the test relies on when it later presses
// one more key into a full box.
void WindowKeysTest::lotNumberTakesNineCharacters_data()
{
    QTest::addColumn<QString>("typed");  // key by key into the empty box
    QTest::addColumn<QString>("pasted"); // then pasted at the end
    QTest::addColumn<QString>("kept");
    // U+2000B, outside the basic plane: one character, two UTF-16 units.
    QTest::newRow("tenth key refused") << "A1X150123456"
                                       << ""
                                       << "A1X150123";
    // Seven ASCII characters and 批 make eight, 𠀋 is the ninth and Z is refused. The kept text is
    // ten UTF-16 units long, so a limit of nine units would cut the surrogate pair in half.
    QTest::newRow("ninth character outside the basic plane stays whole") << "A1X1501批𠀋Z"
                                                                         << ""
                                                                         << "A1X1501批𠀋";
    QTest::newRow("tenth character outside the basic plane refused") << "A1X150123𠀋"
                                                                     << ""
                                                                     << "A1X150123";
    // Two characters are typed, so seven places are left: of the pasted text X150123 goes in and
    // 456 is dropped.
    QTest::newRow("pasted: what fits, from its start") << "A1"
                                                       << "X150123456"
                                                       << "A1X150123";
    // Seven characters are typed, so two places are left, and they go to 批 and the first 𠀋.
    // Counting units would leave room for only half of that 𠀋.
    QTest::newRow("pasted: ends on a whole character outside the basic plane") << "A1X1501"
                                                                               << "批𠀋𠀋Z"
                                                                               << "A1X1501批𠀋";
    QTest::newRow("pasted into a full box: nothing") << "A1X150123"
                                                     << "Z"
                                                     << "A1X150123";
}

// Nine characters, each counted once whatever its encoding. A refused key changes nothing,
// so the quantity box keeps its text.
void WindowKeysTest::lotNumberTakesNineCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    Station station(unreachableBackend());
    QLineEdit* lot = station.edit("Edit5");
    lot->setFocus();
    typeCharacters(lot, typed);
    // Rows without a paste leave the clipboard alone. Otherwise the paste lands at the end, where
    // typing has left the cursor.
    if (!pasted.isEmpty()) {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(lot, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(lot->text(), kept);

    // The quantity is filled only now, after the lot is complete, so that losing it could only
    // come from the refused key below.
    station.type("Edit1", QStringLiteral("7"));
    lot->setFocus();
    // End drops any selection and puts the cursor last; a Z that replaced selected text would fit
    // and would not be refused.
    QTest::keyClick(lot, Qt::Key_End);
    QTest::keyClick(lot, Qt::Key_Z);
    QCOMPARE(lot->text(), kept);
    QCOMPARE(station.edit("Edit1")->text(), QStringLiteral("7"));
}

// Any command would end in a failure message here, as no database answers.
void WindowKeysTest::enterAndEscStartNoCommand()
{
    Station station(unreachableBackend());
    // A lot is typed first, so that a lookup started by mistake would have something to look for.
    station.type("Edit5", QStringLiteral("A1X1501"));
    for (const char* name : {"Edit5", "Edit1"}) {
        QTest::keyClick(station.edit(name), Qt::Key_Return);
        QTest::keyClick(station.edit(name), Qt::Key_Escape);
    }
    // The memo gets Esc only, because Return is ordinary input there and starts a new line.
    QTest::keyClick(station.memo(), Qt::Key_Escape);
    // Runs the event loop for a moment, so that a command or a close that was merely queued by the
    // keys would show in the checks below.
    QTest::qWait(200);
    QVERIFY(station.form().isVisible());
    QCOMPARE(station.dialogs.shown, QStringList());
    QCOMPARE(station.edit("Edit1")->text(), QString());
    QVERIFY(!station.button("SpeedButton8")->isEnabled());
}

// Three controls times two modifier sets give six rows. With Shift the same shortcut has to work,
// whichever control has the focus.
void WindowKeysTest::altXCloses_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    for (const char* focus : {"Edit5", "Edit1", "Memo1"}) {
        QTest::addRow("Alt+X in %s", focus) << focus << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::addRow("Alt+Shift+X in %s", focus)
            << focus << Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier);
    }
}

void WindowKeysTest::altXCloses()
{
    QFETCH(QString, focus);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Station station(unreachableBackend());
    QWidget* target = station.control(focus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_X, modifiers);
    // Polls instead of checking once, as the window may close only when the event loop runs again
    // after the key.
    QTRY_VERIFY(!station.form().isVisible());
    QCOMPARE(station.dialogs.shown, QStringList());
}

// All three boxes hold text before the first click, so the checks show what each button empties
// and also what it leaves: SpeedButton2 takes the lot and the quantity but not the memo,
// SpeedButton1 the memo.
void WindowKeysTest::clearButtonsWithoutDatabase()
{
    Station station(unreachableBackend());
    station.type("Edit5", QStringLiteral("A1X1501"));
    station.type("Edit1", QStringLiteral("100"));
    QTest::keyClicks(station.memo(), QStringLiteral("PVC-RT1"));
    station.click("SpeedButton2");
    QCOMPARE(station.edit("Edit5")->text(), QString());
    QCOMPARE(station.edit("Edit1")->text(), QString());
    QCOMPARE(station.memo()->toPlainText(), QStringLiteral("PVC-RT1"));
    station.click("SpeedButton1");
    QCOMPARE(station.memo()->toPlainText(), QString());
    QVERIFY(!station.button("SpeedButton8")->isEnabled());
    QCOMPARE(station.dialogs.shown, QStringList());
}

// Creating and showing the window reaches no database; the first command does, and its
// failure comes back as the failure message with the window still usable.
void WindowKeysTest::startUpContactsNoDatabase()
{
    Station station(unreachableBackend());
    // Gives anything that start-up might have deferred time to run and fail; a failure would
    // appear among the dialogs.
    QTest::qWait(300);
    QCOMPARE(station.dialogs.shown, QStringList());

    station.type("Edit5", QStringLiteral("A1X1501"));
    station.type("Edit1", QStringLiteral("7"));
    station.click("SpeedButton3");
    // The list of dialogs is not cleared between the commands, so the lookup's failure is entry 0
    // and the import's below is entry 1.
    QCOMPARE(station.dialogs.shown.size(), 1);
    QVERIFY2(station.dialogs.shown.at(0).startsWith(QLatin1String("failure: ")),
             qPrintable(station.dialogs.shown.at(0)));
    QVERIFY(station.dialogs.shown.at(0).endsWith(QLatin1Char('.')));
    // A failed lookup leaves the import enabled and the typed quantity in place; the click on
    // SpeedButton8 below needs both.
    QVERIFY(station.button("SpeedButton8")->isEnabled());
    QCOMPARE(station.edit("Edit1")->text(), QStringLiteral("7"));
    QCOMPARE(station.status(), QString());

    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown.size(), 2);
    QVERIFY(station.dialogs.shown.at(1).startsWith(QLatin1String("failure: ")));
    // Unlike the failed lookup, the failed import leaves its button disabled.
    QVERIFY(!station.button("SpeedButton8")->isEnabled());
    QVERIFY(station.form().isVisible());
}

QTEST_MAIN(WindowKeysTest)
#include "tst_window_keys.moc"
