#include "ConnectionThread.h"

#include "Connection.h"
#include "DatabaseFailure.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/// One call's hand-off: written by the connection thread and by the waiting thread, always
/// under `mutex`; the canceller has a mutex of its own, so that a driver slow to cancel never
/// holds up the waiting thread.
struct CallState
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::atomic<bool> answeredSoon{false}; // done, readable without the mutex
    std::exception_ptr error;
    QEventLoop* loop = nullptr; // the waiting thread's event loop, while it runs one

    QString waitingFor = QStringLiteral("the database");
    int boundSeconds = 0;
    Clock::time_point since = Clock::now();
    bool timedOut = false;
    int graceMilliseconds = CancelGraceMilliseconds;
    Clock::time_point cancelledAt;
    bool givenUp = false;

    std::mutex cancelMutex;
    std::function<void()> canceller;
};

struct ConnectionThread::Shared
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<Work, std::shared_ptr<CallState>>> calls;
    std::atomic<int> queued{0}; // calls.size(), readable without the mutex
    bool stop = false;
    bool finished = false;
    bool detached = false;
};

namespace {

std::atomic<WaitIndicator*> indicator{nullptr};
std::atomic<int> abandonedRunning{0};

constexpr auto Spin = 300us;    // a quick answer is taken without sleeping
constexpr auto FirstWait = 2ms; // a quick answer is taken without running the event loop
constexpr auto Tick = 50ms;
constexpr auto Linger = 1ms; // a connection thread that just answered looks for the next call

// Threads that have run their work wait for the next work instead of ending, until the process
// ends. Besides sparing a thread's start for each connection, this keeps the end of a thread,
// with the destruction of the thread-local objects that Qt leaves on it (the state of regular
// expressions, also those of its plugin search), out of the process's life: with MinGW-w64
// those destructors run after the thread's storage has been freed, which crashed the process
// or made its exit hang.
class ThreadPark
{
public:
    static void run(std::function<void()> work)
    {
        static ThreadPark* park = new ThreadPark; // never destroyed: its threads outlive main()
        std::lock_guard<std::mutex> lock(park->m_mutex);
        park->m_work.push_back(std::move(work));
        // Each waiting thread takes one piece of work; a new thread for what none will take.
        if (park->m_work.size() > park->m_idle)
            std::thread(&ThreadPark::serve, park).detach();
        else
            park->m_arrived.notify_one();
    }

private:
    void serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_arrived.wait(lock, [&] { return !m_work.empty(); });
            --m_idle;
            std::function<void()> work = std::move(m_work.front());
            m_work.pop_front();
            lock.unlock();
            work();
            work = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::function<void()>> m_work;
    size_t m_idle = 0; // threads waiting for work
};

void cancelElsewhere(const std::shared_ptr<CallState>& state)
{
    ThreadPark::run([state] {
        std::lock_guard<std::mutex> lock(state->cancelMutex);
        if (state->canceller)
            state->canceller();
    });
}

// Under state.mutex: whether the wait is over, asking the driver to cancel once the bound
// has passed and giving the call up once the grace has passed as well.
bool overdue(const std::shared_ptr<CallState>& state)
{
    CallState& s = *state;
    if (s.done)
        return true;
    const auto now = Clock::now();
    if (!s.timedOut && s.boundSeconds > 0 &&
        now >= s.since + std::chrono::seconds(s.boundSeconds)) {
        s.timedOut = true;
        s.cancelledAt = now;
        cancelElsewhere(state);
    }
    if (s.timedOut && now >= s.cancelledAt + std::chrono::milliseconds(s.graceMilliseconds))
        s.givenUp = true;
    return s.givenUp;
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Waits on the main thread with its events flowing: painting and timers go on; the
// indicator holds back input.
void waitWithEvents(const std::shared_ptr<CallState>& state)
{
    WaitIndicator* shown = indicator.load();
    if (shown)
        shown->waitStarted();
    {
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(Tick);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (overdue(state))
                loop.quit();
        });
        bool waiting;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            waiting = !overdue(state);
            if (waiting)
                state->loop = &loop;
        }
        if (waiting) {
            tick.start();
            loop.exec();
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        state->loop = nullptr;
    }
    if (shown)
        shown->waitEnded();
}

void wait(const std::shared_ptr<CallState>& state)
{
    for (const auto until = Clock::now() + Spin;
         !state->answeredSoon.load(std::memory_order_acquire) && Clock::now() < until;)
        std::this_thread::yield();
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        if (state->answered.wait_for(lock, FirstWait, [&] { return state->done; }))
            return;
        if (!onMainThread()) {
            while (!overdue(state))
                state->answered.wait_for(lock, Tick);
            return;
        }
    }
    waitWithEvents(state);
}

void finish(const std::shared_ptr<CallState>& state, std::exception_ptr error)
{
    std::lock_guard<std::mutex> answer(state->mutex);
    state->done = true;
    state->error = error;
    state->answeredSoon.store(true, std::memory_order_release);
    if (state->loop)
        QMetaObject::invokeMethod(state->loop, "quit", Qt::QueuedConnection);
    state->answered.notify_all();
}

void serve(std::shared_ptr<ConnectionThread::Shared> shared, ConnectionConfig config)
{
    {
        Connection connection(std::move(config));
        for (;;) {
            // The calls of one command come one right after the other: a thread that has
            // just answered finds the next one without being woken.
            for (const auto until = Clock::now() + Linger;
                 shared->queued.load(std::memory_order_acquire) == 0 && Clock::now() < until;)
                std::this_thread::yield();
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->changed.wait(lock, [&] { return shared->stop || !shared->calls.empty(); });
            if (shared->calls.empty())
                break;
            auto [work, state] = std::move(shared->calls.front());
            shared->calls.pop_front();
            shared->queued.store(static_cast<int>(shared->calls.size()), std::memory_order_release);
            lock.unlock();

            CallProgress progress(state);
            std::exception_ptr error;
            try {
                work(connection, progress);
            } catch (...) {
                error = std::current_exception();
            }
            progress.clearCanceller();
            finish(state, error);
        }
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->finished = true;
    if (shared->detached)
        --abandonedRunning;
    shared->changed.notify_all();
}

} // namespace

void setWaitIndicator(WaitIndicator* waitIndicator)
{
    indicator = waitIndicator;
}

bool callOnThread(QObject* context, std::function<void(CallDone)> start, int seconds)
{
    auto state = std::make_shared<CallState>();
    state->boundSeconds = seconds;
    state->graceMilliseconds = 0;
    CallDone done = [state](std::exception_ptr error) { finish(state, error); };
    QMetaObject::invokeMethod(
        context,
        [start = std::move(start), done] {
            try {
                start(done);
            } catch (...) {
                done(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    wait(state);
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->done)
        return false;
    if (state->error)
        std::rethrow_exception(state->error);
    return true;
}

void CallProgress::expect(const QString& what, int seconds)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->waitingFor = what;
    m_state->boundSeconds = seconds;
    m_state->since = Clock::now();
}

void CallProgress::setCanceller(std::function<void()> cancel)
{
    std::lock_guard<std::mutex> lock(m_state->cancelMutex);
    m_state->canceller = std::move(cancel);
}

void CallProgress::clearCanceller()
{
    std::lock_guard<std::mutex> lock(m_state->cancelMutex);
    m_state->canceller = nullptr;
}

bool CallProgress::timedOut() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->timedOut;
}

ConnectionThread::ConnectionThread(const ConnectionConfig& config)
    : m_name(config.name), m_statementSeconds(config.bounds.statementSeconds),
      m_shared(std::make_shared<Shared>())
{
    ThreadPark::run([shared = m_shared, config] { serve(shared, config); });
}

ConnectionThread::~ConnectionThread()
{
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->stop = true;
    m_shared->changed.notify_all();
    if (!m_abandoned)
        m_shared->changed.wait_for(lock, std::chrono::milliseconds(CancelGraceMilliseconds),
                                   [&] { return m_shared->finished; });
    if (!m_shared->finished) {
        m_shared->detached = true;
        ++abandonedRunning;
    }
}

int ConnectionThread::abandonedStillRunning()
{
    return abandonedRunning;
}

void ConnectionThread::runAndWait(Work work)
{
    auto state = std::make_shared<CallState>();
    state->boundSeconds = m_statementSeconds;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->calls.emplace_back(std::move(work), state);
        m_shared->queued.store(static_cast<int>(m_shared->calls.size()), std::memory_order_release);
        m_shared->changed.notify_all();
    }
    wait(state);

    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->done)
        m_abandoned = true;
    if (state->timedOut && (!state->done || state->error))
        throw DatabaseFailure(QStringLiteral("%1: no answer from %2 within %3 s")
                                  .arg(m_name, state->waitingFor)
                                  .arg(state->boundSeconds));
    if (state->error)
        std::rethrow_exception(state->error);
}
