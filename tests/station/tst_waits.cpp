// The window while a command waits for a database that does not answer: it keeps painting
// and its timers firing, shows a busy cursor, and swallows what the clerk clicks and types
// meanwhile, so that nothing starts, during the wait or after it. The command ends within its
// bound and the grace with a message that names the data source and the bound; afterwards
// the window works, and no row is written twice.

#include "CommandRows.h"
#include "FaultyNetwork.h"
#include "StationHarness.h"
#include "ThreadPark.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

enum class Fault
{
    SilentLogin,     // logins through the proxy are never answered
    RepliesLost,     // the replies on the connections open now never come
    InsertReplyLost, // the insert reaches the server and runs; its reply never comes
};
Q_DECLARE_METATYPE(Fault)

namespace {

constexpr int Bound = 2;
// Room for a loaded machine, yet a wait of twice the bound and the grace fails the test.
constexpr qint64 SlackMs = 2000;
constexpr int TickMs = 50;
// A value that only the print queue's insert sends: the values go with the statement's
// execution, its text may go to the server before.
const QByteArray InsertOnly = QStringLiteral("合格品").toUtf8();

// Counts what the GUI thread does while a command waits, and plays the clerk's input once,
// a moment into the wait.
class WaitWatch : public QObject
{
public:
    explicit WaitWatch(Station& station) : m_station(station)
    {
        station.form().installEventFilter(this);
        m_timer.setInterval(TickMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }
    void stop()
    {
        m_timer.stop();
        m_station.form().removeEventFilter(this);
    }

    int ticks = 0;
    int busyTicks = 0; // ticks that found the busy cursor shown
    int paints = 0;
    bool inputSent = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }

private:
    void tick()
    {
        ++ticks;
        const QCursor* cursor = QApplication::overrideCursor();
        if (cursor && cursor->shape() == Qt::BusyCursor)
            ++busyTicks;
        m_station.form().update();
        if (ticks == 6 && !inputSent) {
            inputSent = true;
            click(m_station.button("SpeedButton8"));
            click(m_station.edit("Edit1"));
            QWindow* window = m_station.form().windowHandle();
            QTest::keyClick(window, Qt::Key_Z);
            QTest::keyClick(window, Qt::Key_Return);
            QTest::keyClick(window, Qt::Key_X, Qt::AltModifier);
        }
    }

    // Input goes to the window, as the platform delivers it, which passes it on to the
    // widget under the mouse or with the focus.
    void click(QWidget* widget)
    {
        QTest::mouseClick(m_station.form().windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(&m_station.form(), widget->rect().center()));
    }

    Station& m_station;
    QTimer m_timer;
};

} // namespace

class WaitsTest : public QObject
{
    Q_OBJECT

private slots:
    void waits_data();
    void waits();
};

void WaitsTest::waits_data()
{
    QTest::addColumn<bool>("erp"); // the fault lies on the ERP, else on the print queue
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("kept"); // a lookup ran before the fault, so the ERP is connected
    QTest::addColumn<QString>("button");

    QTest::newRow("lookup, the ERP's login never answered")
        << true << Fault::SilentLogin << false << "SpeedButton3";
    QTest::newRow("lookup on a kept connection, the ERP's reply lost")
        << true << Fault::RepliesLost << true << "SpeedButton3";
    QTest::newRow("import, the print queue's insert reply lost")
        << false << Fault::InsertReplyLost << true << "SpeedButton8";
}

void WaitsTest::waits()
{
    QFETCH(bool, erp);
    QFETCH(Fault, fault);
    QFETCH(bool, kept);
    QFETCH(QString, button);

    const Backend pg = testBackend(QStringLiteral("postgresql"));
    prepare(pg, {PvcRt1});
    const QString lot = PvcRt1.lot;
    const QString name = erp ? QStringLiteral("ERP 製令資料庫") : QStringLiteral("列印佇列");
    {
        FaultProxy proxy(postgresPort());
        Backend faulty = pg;
        (erp ? faulty.erp : faulty.queue) = withPort(erp ? pg.erp : pg.queue, proxy.port());
        Station station(faulty, WaitBounds{Bound, Bound});
        if (kept)
            station.lookup(lot);
        else
            station.type("Edit5", lot);
        QCOMPARE(station.dialogs.shown, QStringList());
        QLineEdit* edit5 = station.edit("Edit5");
        QCOMPARE(QApplication::focusWidget(), edit5);

        switch (fault) {
        case Fault::SilentLogin:
            proxy.swallowNewConnections();
            break;
        case Fault::RepliesLost:
            proxy.swallowReplies();
            break;
        case Fault::InsertReplyLost:
            proxy.swallowRepliesAfter(InsertOnly);
            break;
        }
        WaitWatch watch(station);
        QElapsedTimer clock;
        clock.start();
        station.click(qPrintable(button));
        const qint64 elapsed = clock.elapsed();
        watch.stop();
        qInfo("failed after %lld ms: %d ticks, %d with the busy cursor, %d paints", elapsed,
              watch.ticks, watch.busyTicks, watch.paints);

        const QString noAnswer =
            QStringLiteral("failure: %1：資料庫在 %2 秒內沒有回應.").arg(name).arg(Bound);
        // A driver that ends the login itself, at its own limit (the bound), gives its words.
        const QStringList failed =
            fault == Fault::SilentLogin ? station.dialogs.shown : QStringList{noAnswer};
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().startsWith(QLatin1String("failure: ")), qPrintable(failed.first()));
        QVERIFY(fault == Fault::SilentLogin ? failed.first() != noAnswer : true);
        QCOMPARE(station.dialogs.shown, failed);
        QVERIFY2(elapsed >= Bound * 1000 &&
                     elapsed <= Bound * 1000 + CancelGraceMilliseconds + SlackMs,
                 qPrintable(QString::number(elapsed)));
        // A quarter of the ticks due is plenty on a loaded machine; a frozen window has none.
        QVERIFY2(watch.ticks >= elapsed / TickMs / 4, qPrintable(QString::number(watch.ticks)));
        QCOMPARE(watch.busyTicks, watch.ticks);
        QVERIFY(watch.paints >= 2);
        QVERIFY(watch.inputSent);
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // What the clerk did meanwhile was dropped, not deferred.
        QTest::qWait(200);
        QCOMPARE(station.dialogs.shown, failed);
        QCOMPARE(edit5->text(), lot);
        QCOMPARE(QApplication::focusWidget(), edit5);
        QVERIFY(station.form().isVisible());
        // An insert whose reply was lost ran inside its pair's transaction, which was never
        // committed: nothing is written.
        QCOMPARE(queueRows(pg), Rows());

        // The fault passes: the window works, and an import writes its rows once.
        proxy.heal();
        station.lookup(lot);
        QCOMPARE(station.status(), QStringLiteral("  品名: PVC-RT1"));
        station.click("SpeedButton8");
        QCOMPARE(station.dialogs.shown, failed + QStringList(Success));
        QCOMPARE(mainRows(pg), Rows{pvcMain()});
        QCOMPARE(queueRows(pg), Rows{pvcQueue("08")});
    }
    QTRY_COMPARE_WITH_TIMEOUT(ThreadPark::shared().busy(), std::size_t(0), 10000);
}

QTEST_MAIN(WaitsTest)
#include "tst_waits.moc"
