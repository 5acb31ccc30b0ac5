// The thread core alone, with plain work functions and no driver: a call handed to a
// connection's lane and waited for within its bound, its cancel, its give-up, and the park
// of threads beneath. Bounds of 1 s keep the suite quick.

#include "BoundedCall.h"
#include "CommandCall.h"
#include "ConnectionLane.h"
#include "DatabaseFailure.h"
#include "ThreadPark.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <future>
#include <system_error>
#include <thread>
#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <ctime>
#endif

enum class Work
{
    AnswersAtOnce,     // returns 42 at once
    AnswersLater,      // returns 42 after the waiting thread's first wait, to a sleeping thread
    AnswersInGrace,    // returns after the bound, within the grace, with no canceller
    NeverAnswers,      // blocks until the test ends
    LateStepThenHang,  // a step that ends after the bound, then one that hangs until cancelled
    CancellerHangs,    // hangs until cancelled; its cancel hangs as well
    FailsWithOwnWords, // throws the driver's words
    NoResult,          // returns nothing
};

namespace {

constexpr int Bound = 1;
constexpr qint64 BoundMs = Bound * 1000;
constexpr qint64 SlackMs = 1500; // a loaded machine

using namespace std::chrono_literals;

// The processor time the whole process has used so far, in milliseconds.
qint64 processorMs()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return (qint64(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000;
    };
    return ticks(kernel) + ticks(user);
#else
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#endif
}

// What a test lets go of at its end, so that no work stays blocked.
struct Latch
{
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
    void release() { promise.set_value(); }
    void wait() const { future.wait(); }
    bool waitFor(std::chrono::milliseconds time) const
    {
        return future.wait_for(time) == std::future_status::ready;
    }
};

struct Probe
{
    Latch endOfTest;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> stepAfterBound{false};
    std::atomic<bool> clearedWhileCancelRuns{false};
    std::atomic<bool> stepRefused{false};
};

ConnectionConfig config(const QString& name = QStringLiteral("ADOQuery2"))
{
    // The connection is made on the thread but never connects: the work does not use it.
    return {name, QStringLiteral("sqlite:/nonexistent"), {}, {Bound, Bound}, nullptr};
}

int runWork(Work work, CallProgress& progress, const std::shared_ptr<Probe>& probe)
{
    switch (work) {
    case Work::AnswersAtOnce:
    case Work::NoResult:
        return 42;
    case Work::AnswersLater:
        std::this_thread::sleep_for(5ms);
        return 42;
    case Work::AnswersInGrace:
        std::this_thread::sleep_for(std::chrono::milliseconds(BoundMs + 500));
        return 42;
    case Work::NeverAnswers:
        probe->endOfTest.wait();
        return 0;
    case Work::LateStepThenHang: {
        std::this_thread::sleep_for(std::chrono::milliseconds(BoundMs + 300)); // a late login
        auto statement = std::make_shared<Latch>(); // the cancel owns what it uses
        progress.setCanceller([statement, probe] {
            probe->cancelled = true;
            statement->release();
        });
        statement->waitFor(10s);
        progress.clearCanceller();
        progress.expect(QStringLiteral("資料庫"), Bound); // throws: the bound passed
        probe->stepAfterBound = true;
        return 0;
    }
    case Work::CancellerHangs: {
        progress.setCanceller([probe] {
            probe->cancelled = true;
            probe->endOfTest.wait();
        });
        while (!probe->cancelled)
            std::this_thread::sleep_for(10ms);
        probe->clearedWhileCancelRuns = !progress.clearCanceller(); // once the cancel returns
        return 0;
    }
    case Work::FailsWithOwnWords:
        throw DatabaseFailure(QStringLiteral("database is locked"));
    }
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(Work)

class TestThreadCore : public QObject
{
    Q_OBJECT

private slots:
    void calls_data();
    void calls();
    void commands_data();
    void commands();
    void commandTellsEachUnitsSource();
    void idleThreadsUseNoProcessor_data();
    void idleThreadsUseNoProcessor();
    void threadCannotBeMade();
    void parkedThreadsAreReused();
    void parkRunsEveryWork();
    void laneCarriesItsConnection();
    void lanesClose_data();
    void lanesClose();
    void waitEndedFromOutside(); // last: it ends the application's event loops
};

void TestThreadCore::calls_data()
{
    QTest::addColumn<Work>("work");
    QTest::addColumn<QString>("failure"); // empty: answered with 42
    QTest::addColumn<qint64>("atLeastMs");
    QTest::addColumn<qint64>("atMostMs");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("givenUp");

    const QString noAnswer = QStringLiteral("ADOQuery2：資料庫在 1 秒內沒有回應");
    const qint64 grace = CancelGraceMilliseconds;
    QTest::newRow("answered before the bound")
        << Work::AnswersAtOnce << QString() << 0LL << SlackMs << false << false;
    QTest::newRow("answered later, to a sleeping thread")
        << Work::AnswersLater << QString() << 0LL << SlackMs << false << false;
    QTest::newRow("work without a result")
        << Work::NoResult << QString() << 0LL << SlackMs << false << false;
    QTest::newRow("answered in the grace")
        << Work::AnswersInGrace << QString() << BoundMs << BoundMs + grace << false << false;
    QTest::newRow("a failure keeps the driver's words")
        << Work::FailsWithOwnWords << QStringLiteral("database is locked") << 0LL << SlackMs
        << false << false;
    QTest::newRow("never answered: given up after the bound and the grace")
        << Work::NeverAnswers << noAnswer << BoundMs + grace << BoundMs + grace + SlackMs << false
        << true;
    QTest::newRow("late login, then a statement: cancelled at once, nothing after it")
        << Work::LateStepThenHang << noAnswer << BoundMs << BoundMs + grace << true << false;
    QTest::newRow("a cancel that hangs holds its connection, which is given up")
        << Work::CancellerHangs << noAnswer << BoundMs + grace << BoundMs + grace + SlackMs << true
        << true;
}

void TestThreadCore::calls()
{
    QFETCH(Work, work);
    QFETCH(QString, failure);
    QFETCH(qint64, atLeastMs);
    QFETCH(qint64, atMostMs);
    QFETCH(bool, cancelled);
    QFETCH(bool, givenUp);

    auto probe = std::make_shared<Probe>();
    ConnectionLane lane(config(), ThreadPark::shared(), nullptr);
    QElapsedTimer clock;
    clock.start();
    QString message;
    std::optional<int> result;
    try {
        if (work == Work::NoResult)
            lane.run([work, probe](Connection&, CallProgress& p) { runWork(work, p, probe); });
        else
            result = lane.call<int>(
                [work, probe](Connection&, CallProgress& p) { return runWork(work, p, probe); });
    } catch (const DatabaseFailure& caught) {
        message = caught.message();
    }
    const qint64 elapsed = clock.elapsed();
    probe->endOfTest.release();

    QCOMPARE(message, failure);
    if (failure.isEmpty() && work != Work::NoResult && work != Work::CancellerHangs)
        QCOMPARE(result, std::optional<int>(42));
    QVERIFY2(elapsed >= atLeastMs && elapsed <= atMostMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(probe->cancelled.load(), cancelled);
    QCOMPARE(lane.givenUp(), givenUp);
    QVERIFY(!probe->stepAfterBound);
    if (work == Work::CancellerHangs)
        QTRY_VERIFY(probe->clearedWhileCancelRuns);
}

void TestThreadCore::commands_data()
{
    QTest::addColumn<Work>("first");
    QTest::addColumn<Work>("second");
    QTest::addColumn<QString>("failure"); // the command's, or the unanswered unit's
    QTest::addColumn<int>("unanswered");  // the unit that did not answer (-1: none)
    QTest::addColumn<bool>("secondRan");

    const QString noAnswer = QStringLiteral("ADOQuery2：資料庫在 1 秒內沒有回應");
    QTest::newRow("both answer, on the command's one thread")
        << Work::AnswersAtOnce << Work::AnswersAtOnce << QString() << -1 << true;
    QTest::newRow("first answered in the grace: the second has a bound of its own")
        << Work::AnswersInGrace << Work::AnswersAtOnce << QString() << -1 << true;
    QTest::newRow("first fails with its words: the command ends with them")
        << Work::FailsWithOwnWords << Work::AnswersAtOnce << QStringLiteral("database is locked")
        << -1 << false;
    QTest::newRow("first never answers: given up, nothing of the command after it runs")
        << Work::NeverAnswers << Work::AnswersAtOnce << noAnswer << 0 << false;
    QTest::newRow("second's cancel hangs: the second is given up")
        << Work::AnswersAtOnce << Work::CancellerHangs << noAnswer << 1 << true;
}

void TestThreadCore::commands()
{
    QFETCH(Work, first);
    QFETCH(Work, second);
    QFETCH(QString, failure);
    QFETCH(int, unanswered);
    QFETCH(bool, secondRan);

    struct Seen
    {
        std::thread::id threads[2];
        std::atomic<bool> secondRan{false};
        std::atomic<bool> afterFirst{false}; // the command's own code after the first unit
    };
    auto probe = std::make_shared<Probe>();
    auto seen = std::make_shared<Seen>();
    ConnectionLane lane0(config(), ThreadPark::shared(), nullptr);
    ConnectionLane lane1(config(), ThreadPark::shared(), nullptr);
    ConnectionLane* lanes[2] = {&lane0, &lane1};
    QString message;
    {
        CommandCall command(ThreadPark::shared(), {QStringLiteral("ADOQuery2"), Bound});
        const CommandCall::End end = command.run(
            [&, first, second, probe, seen] {
                lane0.runHere(
                    [first, probe, seen](Connection&, CallProgress& p) {
                        seen->threads[0] = std::this_thread::get_id();
                        runWork(first, p, probe);
                    },
                    command, &lane0);
                seen->afterFirst = true;
                lane1.runHere(
                    [second, probe, seen](Connection&, CallProgress& p) {
                        p.expect(QStringLiteral("資料庫"), Bound); // as a connection's step does
                        seen->threads[1] = std::this_thread::get_id();
                        seen->secondRan = true;
                        runWork(second, p, probe);
                    },
                    command, &lane1);
            },
            nullptr);
        if (end.outcome.error) {
            try {
                std::rethrow_exception(end.outcome.error);
            } catch (const DatabaseFailure& caught) {
                message = caught.message();
            }
        }
        QCOMPARE(end.unanswered, unanswered < 0 ? nullptr : lanes[unanswered]);
        if (end.unanswered) {
            QCOMPARE(end.outcome.kind, CallOutcome::GivenUp);
            try {
                lanes[unanswered]->conclude(end.outcome);
            } catch (const DatabaseFailure& caught) {
                message = caught.message();
            }
            QVERIFY(lanes[unanswered]->givenUp());
        }
    }
    probe->endOfTest.release();
    QTRY_COMPARE(ThreadPark::shared().busy(), std::size_t(0)); // the command's thread is back

    QCOMPARE(message, failure);
    QCOMPARE(seen->secondRan.load(), secondRan);
    QCOMPARE(seen->afterFirst.load(), unanswered != 0 && first != Work::FailsWithOwnWords);
    QVERIFY(seen->threads[0] != std::this_thread::get_id());
    if (secondRan)
        QCOMPARE(seen->threads[1], seen->threads[0]);
}

// The window is told what a command waits for as its units go from one data source to the
// next.
void TestThreadCore::commandTellsEachUnitsSource()
{
    struct Told : WaitIndicator
    {
        QStringList sources;
        void waitStarted(const WaitSubject& s) override { sources << s.source; }
        void waitChanged(const WaitSubject& s) override { sources << s.source; }
        void waitEnded() override { sources << QStringLiteral("ended"); }
    } told;
    ConnectionLane erp(config(QStringLiteral("ERP 製令資料庫")), ThreadPark::shared(), nullptr);
    ConnectionLane queue(config(QStringLiteral("列印佇列")), ThreadPark::shared(), nullptr);
    CommandCall command(ThreadPark::shared(), {QStringLiteral("ERP 製令資料庫"), Bound});
    const auto slow = [](Connection&, CallProgress&) { std::this_thread::sleep_for(300ms); };
    const CommandCall::End end = command.run(
        [&] {
            erp.runHere(slow, command, &erp);
            queue.runHere(slow, command, &queue);
        },
        &told);
    QCOMPARE(end.outcome.kind, CallOutcome::Answered);
    QCOMPARE(told.sources, QStringList({"ERP 製令資料庫", "列印佇列", "ended"}));
}

void TestThreadCore::idleThreadsUseNoProcessor_data()
{
    QTest::addColumn<Work>("work");
    QTest::newRow("after an answer at once") << Work::AnswersAtOnce;
    QTest::newRow("after an answer to a sleeping thread") << Work::AnswersLater;
}

// No thread uses the processor once its call has answered: the waiting thread and the thread
// that ran the call both sleep.
void TestThreadCore::idleThreadsUseNoProcessor()
{
    QFETCH(Work, work);
    auto probe = std::make_shared<Probe>();
    ConnectionLane lane(config(), ThreadPark::shared(), nullptr);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(lane.call<int>([work, probe](Connection&, CallProgress& p) {
            return runWork(work, p, probe);
        }),
                 42);
    const qint64 before = processorMs();
    std::this_thread::sleep_for(500ms);
    const qint64 used = processorMs() - before;
    QVERIFY2(used < 50, qPrintable(QString::number(used)));
}

void TestThreadCore::threadCannotBeMade()
{
    ThreadPark failing([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    bool ran = false;
    QVERIFY_THROWS_EXCEPTION(std::system_error, failing.run([&] { ran = true; }));
    QCOMPARE(failing.threads(), std::size_t(0));
    QCOMPARE(failing.busy(), std::size_t(0));

    QString message;
    try {
        ConnectionLane lane(config(), failing, nullptr);
        lane.run([&](Connection&, CallProgress&) { ran = true; });
    } catch (const DatabaseFailure& failure) {
        message = failure.message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("ADOQuery2：無法啟動連線的執行緒")),
             qPrintable(message));
    QVERIFY(!ran);
}

void TestThreadCore::parkedThreadsAreReused()
{
    auto* park = new ThreadPark; // its threads never end, so neither does it
    for (int i = 0; i < 20; ++i) {
        {
            ConnectionLane lane(config(), *park, nullptr);
            QCOMPARE(lane.call<int>([](Connection&, CallProgress&) { return 7; }), 7);
        }
        // A thread is back in the park a moment after its connection is closed.
        QTRY_COMPARE(park->busy(), std::size_t(0));
    }
    // The close may come while the call's thread is still ending the call: two at most.
    QVERIFY2(park->threads() <= 2, qPrintable(QString::number(park->threads())));
    const std::size_t made = park->threads();

    // A work that fails leaves its thread to the park all the same.
    park->run([] { throw std::runtime_error("lost"); });
    QTRY_COMPARE(park->busy(), std::size_t(0));
    QCOMPARE(park->threads(), made);
}

// Every piece of work runs, whether it comes while the thread of the work before is still
// ending it or asleep; one after the other, they reuse the few threads made for the works
// that came while the one before was ending (under Wine, three in 2000). Two at once get two
// threads.
void TestThreadCore::parkRunsEveryWork()
{
    auto* park = new ThreadPark; // its threads never end, so neither does it
    for (int i = 0; i < 2000; ++i) {
        if (i % 2)
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 5)));
        auto ran = std::make_shared<Latch>(); // the work owns what it uses
        park->run([ran] { ran->release(); });
        QVERIFY2(ran->waitFor(10s), qPrintable(QString::number(i)));
    }
    QVERIFY2(park->threads() <= 10, qPrintable(QString::number(park->threads())));

    // The second work is queued while the first waits for it.
    auto second = std::make_shared<Latch>(), both = std::make_shared<Latch>();
    park->run([second, both] {
        if (second->waitFor(10s))
            both->release();
    });
    park->run([second] { second->release(); });
    QVERIFY(both->waitFor(10s));
    QTRY_COMPARE(park->busy(), std::size_t(0));
}

// A lane's calls meet the same connection, also when each runs on another thread.
void TestThreadCore::laneCarriesItsConnection()
{
    auto* park = new ThreadPark; // its threads never end, so neither does it
    ConnectionLane lane(config(), *park, nullptr);
    using Seen = std::pair<const Connection*, std::thread::id>;
    const auto seen = [&] {
        return lane.call<Seen>([](Connection& connection, CallProgress&) {
            return Seen{&connection, std::this_thread::get_id()};
        });
    };
    const Seen first = seen();
    auto held = std::make_shared<Latch>(), release = std::make_shared<Latch>();
    park->run([held, release] { // holds the thread that ran the first call
        held->release();
        release->waitFor(10s);
    });
    QVERIFY(held->waitFor(10s));
    const Seen second = seen();
    release->release();

    QCOMPARE(second.first, first.first);
    QVERIFY(second.second != first.second);
}

void TestThreadCore::lanesClose_data()
{
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("after an answer: closed when the lane goes") << false;
    QTest::newRow("after a give-up: closed once the driver returns") << true;
}

// A lane's connection is closed when the lane goes; one whose call was given up is closed by
// that call once its driver returns, and is never used meanwhile.
void TestThreadCore::lanesClose()
{
    QFETCH(bool, givenUp);
    auto probe = std::make_shared<Probe>();
    std::shared_ptr<const std::atomic<bool>> running;
    {
        ConnectionLane lane(config(), ThreadPark::shared(), nullptr);
        running = lane.running();
        try {
            lane.run([givenUp, probe](Connection&, CallProgress& p) {
                runWork(givenUp ? Work::NeverAnswers : Work::AnswersAtOnce, p, probe);
            });
        } catch (const DatabaseFailure&) {
        }
        QCOMPARE(lane.givenUp(), givenUp);
        if (givenUp)
            QVERIFY_THROWS_EXCEPTION(DatabaseFailure, lane.run([probe](Connection&, CallProgress&) {
                probe->stepAfterBound = true;
            }));
    }
    QCOMPARE(running->load(), givenUp);
    probe->endOfTest.release();
    QTRY_VERIFY(!running->load());
    QVERIFY(!probe->stepAfterBound);
}

// Shows nothing; it only makes the wait run the application's event loop.
class Indicator : public WaitIndicator
{
public:
    void waitStarted(const WaitSubject&) override { ++started; }
    void waitEnded() override { ++ended; }
    int started = 0;
    int ended = 0;
};

void TestThreadCore::waitEndedFromOutside()
{
    auto probe = std::make_shared<Probe>();
    Indicator indicator;
    ConnectionLane lane(config(), ThreadPark::shared(), &indicator);
    QTimer::singleShot(200, [] { QCoreApplication::exit(3); });
    QString message;
    bool inDoubt = false;
    try {
        // A commit whose answer never comes but for its cancel; then a step that must not start.
        lane.run([probe](Connection&, CallProgress& p) {
            p.setInDoubt(true);
            auto commit = std::make_shared<Latch>();
            p.setCanceller([commit, probe] {
                probe->cancelled = true;
                commit->release();
            });
            commit->waitFor(10s);
            p.clearCanceller();
            try {
                p.expect(QStringLiteral("資料庫"), Bound);
                probe->stepAfterBound = true;
            } catch (const BoundPassed&) {
                probe->stepRefused = true;
            }
        });
        QFAIL("a wait ended from outside gave a result");
    } catch (const InDoubtFailure& failure) {
        message = failure.message();
        inDoubt = true;
    } catch (const DatabaseFailure& failure) {
        message = failure.message();
    }
    QCOMPARE(message, QStringLiteral("ADOQuery2：等候資料庫時被中斷"));
    QVERIFY(inDoubt);
    QTRY_VERIFY(probe->cancelled);
    QTRY_VERIFY(probe->stepRefused);
    QVERIFY(!probe->stepAfterBound);
    probe->endOfTest.release();
    QVERIFY(lane.givenUp());
    QCOMPARE(indicator.started, 1);
    QCOMPARE(indicator.ended, 1);
}

QTEST_GUILESS_MAIN(TestThreadCore)
#include "tst_threadcore.moc"
