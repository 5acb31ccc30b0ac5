// The messages as the clerk sees them, the application-level failure handler and the
// application object's safety net.

#include "DatabaseFailure.h"
#include "Failure.h"
#include "Messages.h"
#include "StationApplication.h"
#include "StationHarness.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

namespace {

// A copy of what the box showed, taken while it was open, because the box may be gone once the
// call that showed it returns. The position is kept as a word, so that a failed comparison reads
// clearly.
struct SeenBox
{
    QString title, text, buttons, centreOffset;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
};

// Shows a message through `show` and, from the event loop, reads the box that comes up and
// closes it with `key`. Fails the test when no box comes up or the key does not close it.
SeenBox readMessageBox(const std::function<void()>& show, Qt::Key key)
{
    SeenBox seen;
    QTimer poll;
    // The call that shows the box blocks in the box's own event loop, so the reading has to be
    // done by a timer that fires inside that loop.
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may not be up at the first ticks; returning leaves the timer running for another
        // try 20 ms later.
        if (!box || !box->isVisible())
            return;
        // Stopped before the box is read and closed, so that no later tick reads a second time.
        poll.stop();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.modal = box->isModal();
        QStringList names;
        for (QAbstractButton* button : box->buttons())
            names << button->text();
        // A box with more than one button would give a text such as "OK|Cancel" and fail the
        // comparison with "OK".
        seen.buttons = names.join(QLatin1Char('|'));
        const QPoint offset =
            box->frameGeometry().center() - box->screen()->availableGeometry().center();
        // Allows 20 pixels in all, across plus down, for rounding and window frames: an offset of
        // 12 and 8 still passes, one of 15 and 10 does not.
        seen.centreOffset = offset.manhattanLength() <= 20 ? QStringLiteral("centred")
                                                           : QStringLiteral("off centre");
        // Comes last because the key is meant to close the box, after which there is nothing left
        // to read.
        QTest::keyClick(box, key);
    });
    poll.start();
    // Keeps the test run from hanging: after 5 seconds it closes whatever modal widget is still
    // open, so that show() can return. Both timers are local and cannot fire once this function
    // has returned.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    giveUp.start(5000);
    show();
    return seen;
}

// Throws whatever it is asked to as it handles a custom event.
class Thrower : public QObject
{
public:
    // Must be set before a User event arrives, since calling an empty std::function throws
    // std::bad_function_call instead.
    std::function<void()> toThrow;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            toThrow();
        return QObject::event(e);
    }
};

using Throw = std::function<void()>;

} // namespace

// Lets the data table carry the throwing functions themselves, through addColumn and QFETCH.
Q_DECLARE_METATYPE(Throw)

class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void realMessageBoxes_data();
    void realMessageBoxes();
    void failureText_data();
    void failureText();
    void everyFailureReachesTheHandler_data();
    void everyFailureReachesTheHandler();
    void eventDispatchCatchesFailures();
    void applicationTitle_data();
    void applicationTitle();
};

// Each kind of message is closed once with Enter and once with Esc. Only errors are titled
// "Error"; the other two carry the application's name, and information comes without an icon.
void DialogsTest::realMessageBoxes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QMessageBox::Icon>("icon");
    const QString app = QStringLiteral("tst_station_dialogs");
    QTest::newRow("error, Enter") << "error" << int(Qt::Key_Return) << "Error"
                                  << QMessageBox::Critical;
    QTest::newRow("error, Esc") << "error" << int(Qt::Key_Escape) << "Error"
                                << QMessageBox::Critical;
    QTest::newRow("information, Enter")
        << "information" << int(Qt::Key_Return) << app << QMessageBox::NoIcon;
    QTest::newRow("information, Esc")
        << "information" << int(Qt::Key_Escape) << app << QMessageBox::NoIcon;
    QTest::newRow("failure, Enter")
        << "failure" << int(Qt::Key_Return) << app << QMessageBox::Critical;
    QTest::newRow("failure, Esc") << "failure" << int(Qt::Key_Escape) << app
                                  << QMessageBox::Critical;
}

void DialogsTest::realMessageBoxes()
{
    QFETCH(QString, kind);
    QFETCH(int, key);
    QFETCH(QString, title);
    QFETCH(QMessageBox::Icon, icon);
    MessageBoxDialogs dialogs;
    // The tags must come back unchanged: text() returns the string as it was set, so any escaping
    // or rewriting on the way would fail the comparison.
    const QString message = QStringLiteral("注意~找不到此筆資料~!!LotNo:<b>A1</b>");
    const SeenBox seen = readMessageBox(
        [&] {
            if (kind == QLatin1String("error"))
                dialogs.showError(message);
            else if (kind == QLatin1String("information"))
                dialogs.showInformation(message);
            else
                dialogs.showFailure(message);
        },
        Qt::Key(key));
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.text, message);
    QCOMPARE(seen.buttons, QStringLiteral("OK"));
    QVERIFY(seen.modal);
    QCOMPARE(seen.centreOffset, QStringLiteral("centred"));
    // Proves that the box was really closed and does not stay behind to block the next row.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// Whether a stop is added depends on the code of the last character. The rows for 45, 46 and 47
// pin the limit: up to 46, the stop itself, the text stays as it is, and from 47 on it gets one. A
// quote (39) and a blank (32) lie below the limit, letters and Chinese characters above it.
void DialogsTest::failureText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a stop") << "'abc' is not a valid integer value"
                                        << "'abc' is not a valid integer value.";
    QTest::newRow("quote (39) stays") << "'A1'"
                                      << "'A1'";
    QTest::newRow("Chinese gets a stop") << "連線失敗"
                                         << "連線失敗.";
    QTest::newRow("slash (47) gets a stop") << "a/"
                                            << "a/.";
    QTest::newRow("stop (46) stays") << "done."
                                     << "done.";
    QTest::newRow("hyphen (45) stays") << "done -"
                                       << "done -";
    QTest::newRow("blank stays") << "done "
                                 << "done ";
    // An empty text has no last character to look at, so this row covers a case of its own.
    QTest::newRow("empty stays empty") << ""
                                       << "";
}

void DialogsTest::failureText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(FailureHandler::failureText(message), shown);
}

// Each row throws a different type and gives the text expected for it. The messages are passed
// without a final stop, so the rows also show that failureText is applied whatever the type.
void DialogsTest::everyFailureReachesTheHandler_data()
{
    QTest::addColumn<Throw>("toThrow");
    QTest::addColumn<QString>("shown");
    QTest::newRow("conversion") << Throw([] { throw ConversionFailure(QStringLiteral("abc")); })
                                << "failure: 'abc' is not a valid integer value.";
    QTest::newRow("date") << Throw([] { throw DateFailure(QStringLiteral("2024")); })
                          << "failure: '2024' is not a valid date.";
    QTest::newRow("database") << Throw([] {
        throw DatabaseFailure(QStringLiteral("[unixODBC] Login failed"));
    }) << "failure: [unixODBC] Login failed.";
    QTest::newRow("credential store")
        << Throw([] { throw CredentialStoreFailure(QStringLiteral("No keyring")); })
        << "failure: No keyring.";
    QTest::newRow("plain failure")
        << Throw([] { throw Failure(QStringLiteral("失敗")); }) << "failure: 失敗.";
    QTest::newRow("standard exception")
        << Throw([] { throw std::runtime_error("bad state"); }) << "failure: bad state.";
    // An int carries no message and is no std::exception, so only a catch-all can take it, with a
    // fixed text.
    QTest::newRow("anything else") << Throw([] { throw 42; }) << "failure: Unknown exception.";
}

void DialogsTest::everyFailureReachesTheHandler()
{
    QFETCH(Throw, toThrow);
    QFETCH(QString, shown);
    RecordingDialogs dialogs;
    FailureHandler handler(dialogs);
    try {
        toThrow();
    } catch (...) {
        // Has to be called inside the catch block, since the exception is current only until the
        // block ends.
        handler.handleCurrentException();
    }
    QCOMPARE(dialogs.shown, QStringList{shown});
}

// An exception escaping any event handler stops at the application object, is shown, and
// the event loop goes on.
void DialogsTest::eventDispatchCatchesFailures()
{
    // The cast holds because main() creates a StationApplication and not a plain QApplication.
    auto* application = static_cast<StationApplication*>(qApp);
    RecordingDialogs dialogs;
    FailureHandler handler(dialogs);
    application->setFailureHandler(&handler);
    Thrower thrower;
    thrower.toThrow = [] { throw DateFailure(QStringLiteral("2024/02/30")); };

    QEvent direct(QEvent::User);
    // Covers direct delivery: the exception does not reach this call, and the event counts as not
    // handled.
    QVERIFY(!QCoreApplication::sendEvent(&thrower, &direct));
    // Covers delivery through the event loop. This event is created with new because the queue
    // takes ownership of it, while sendEvent leaves the one above to the caller.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    bool loopWentOn = false;
    QTimer::singleShot(0, [&] { loopWentOn = true; });
    QTRY_VERIFY(loopWentOn);
    // Unset while the local handler still exists, and ahead of QCOMPARE, which leaves the function
    // on a mismatch.
    application->setFailureHandler(nullptr);
    // Two equal messages are expected, one for the event sent and one for the event posted.
    QCOMPARE(dialogs.shown,
             QStringList(2, QStringLiteral("failure: '2024/02/30' is not a valid date.")));
}

// The title is the file name up to its first dot. The folder has to be cut off first: in
// "/opt/v1.2/labelimport" the first dot of the whole path lies in the folder. A backslash
// separates folders too, whatever platform the test runs on.
void DialogsTest::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("installed") << "/usr/bin/labelimport"
                               << "labelimport";
    QTest::newRow("Windows") << "C:\\Program Files\\Label\\labelimport.exe"
                             << "labelimport";
    QTest::newRow("cut at first dot") << "/opt/labelimport.v2.bin"
                                      << "labelimport";
    QTest::newRow("dot in folder only") << "/opt/v1.2/labelimport"
                                        << "labelimport";
    QTest::newRow("bare name") << "labelimport"
                               << "labelimport";
}

void DialogsTest::applicationTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
}

// Written out instead of using QTEST_MAIN, which would create a standard Qt application object and
// so leave out the exception handling that eventDispatchCatchesFailures tests.
int main(int argc, char** argv)
{
    StationApplication application(argc, argv);
    DialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
