#include "BoundedCall.h"

#include "CallState.h"
#include "ThreadPark.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

constexpr auto FirstWait = std::chrono::milliseconds(2); // a quick answer skips the event loop
constexpr int TickMilliseconds = 50;

// Runs the canceller on a parked thread; a canceller that hangs pins that thread only.
void cancelElsewhere(const std::shared_ptr<CallState>& state)
{
    std::function<void()> cancel;
    {
        std::lock_guard<std::mutex> lock(state->cancelMutex);
        if (!state->canceller)
            return;
        cancel = std::move(state->canceller);
        state->canceller = nullptr;
        ++state->cancelsRunning;
        state->cancelStarted = true;
    }
    auto finished = [state] {
        {
            std::lock_guard<std::mutex> lock(state->cancelMutex);
            --state->cancelsRunning;
        }
        state->cancelEnded.notify_all();
    };
    try {
        state->park.run([cancel, finished] {
            try {
                cancel();
            } catch (...) {
            }
            finished();
        });
    } catch (...) {
        finished(); // no thread for the cancel: the grace ends the wait all the same
    }
}

// Under state.mutex: marks the bound passed once its time has come. True when it did now.
bool passBoundIfDue(CallState& s, Clock::time_point now)
{
    if (s.boundPassed || s.boundSeconds <= 0 ||
        now < s.since + std::chrono::seconds(s.boundSeconds))
        return false;
    s.boundPassed = true;
    s.passedAt = now;
    return true;
}

// Marks the bound passed if its time has come, and cancels the step then; whether a bound of
// the call has passed.
bool passIfDue(const std::shared_ptr<CallState>& state)
{
    bool passedNow;
    bool passed;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        passedNow = passBoundIfDue(*state, Clock::now());
        passed = state->boundPassed;
    }
    if (passedNow)
        cancelElsewhere(state);
    return passed;
}

bool graceOver(const CallState& s, Clock::time_point now)
{
    return s.boundPassed && now >= s.passedAt + std::chrono::milliseconds(CancelGraceMilliseconds);
}

// Under the lock: whether the wait is over (answered or given up); asks for the cancel once
// the bound has passed, which unlocks while it does.
bool waitIsOver(const std::shared_ptr<CallState>& state, std::unique_lock<std::mutex>& lock)
{
    if (state->done)
        return true;
    const auto now = Clock::now();
    if (passBoundIfDue(*state, now)) {
        lock.unlock();
        cancelElsewhere(state);
        lock.lock();
        if (state->done)
            return true;
    }
    return graceOver(*state, now);
}

void waitPlainly(const std::shared_ptr<CallState>& state)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!waitIsOver(state, lock))
        state->changed.wait_for(lock, std::chrono::milliseconds(TickMilliseconds));
}

// Returns true when the wait is over, false when the event loop ended before.
bool waitWithEvents(const std::shared_ptr<CallState>& state, WaitIndicator& indicator,
                    const QString& waitedFor)
{
    // What the wait is for now: a command's unit names its own source.
    const auto current = [&] {
        std::lock_guard<std::mutex> lock(state->mutex);
        return WaitSubject{state->source.isEmpty() ? waitedFor : state->source,
                           state->boundSeconds};
    };
    WaitSubject subject = current();
    indicator.waitStarted(subject);
    bool over;
    {
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(TickMilliseconds);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                if (waitIsOver(state, lock)) {
                    loop.quit();
                    return;
                }
            }
            const WaitSubject now = current();
            if (now.source != subject.source || now.boundSeconds != subject.boundSeconds) {
                subject = now;
                indicator.waitChanged(subject);
            }
        });
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            over = waitIsOver(state, lock);
            if (!over)
                state->loop = &loop;
        }
        if (!over) {
            tick.start();
            loop.exec();
            std::unique_lock<std::mutex> lock(state->mutex);
            state->loop = nullptr;
            over = waitIsOver(state, lock);
        }
    }
    indicator.waitEnded();
    return over;
}

} // namespace

void CallProgress::expect(const QString& what, int seconds)
{
    if (passIfDue(m_state))
        throw BoundPassed();
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->boundPassed) // the waiting thread passed it meanwhile
        throw BoundPassed();
    m_state->waitingFor = what;
    m_state->boundSeconds = seconds;
    m_state->since = Clock::now();
}

void CallProgress::startUnit(const WaitSubject& subject, const QString& what)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->over) // the bound that ended the wait stays passed: the unit starts no step
        return;
    m_state->source = subject.source;
    m_state->waitingFor = what;
    m_state->boundSeconds = subject.boundSeconds;
    m_state->since = Clock::now();
    m_state->boundPassed = false;
    m_state->inDoubt = false;
}

bool CallProgress::waitOver() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->over;
}

CallOutcome CallProgress::answered(std::exception_ptr error) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return {CallOutcome::Answered, std::move(error),      m_state->boundPassed,
            m_state->waitingFor,   m_state->boundSeconds, m_state->inDoubt};
}

void CallProgress::checkBound() const
{
    if (boundPassed())
        throw BoundPassed();
}

bool CallProgress::boundPassed() const
{
    return passIfDue(m_state);
}

Clock::time_point CallProgress::deadline() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->boundSeconds > 0 ? m_state->since + std::chrono::seconds(m_state->boundSeconds)
                                     : Clock::time_point::max();
}

void CallProgress::setCanceller(std::function<void()> cancel)
{
    {
        std::lock_guard<std::mutex> lock(m_state->cancelMutex);
        m_state->canceller = std::move(cancel);
        if (!m_state->armed)
            m_state->cancelStarted = false;
        m_state->armed = true;
    }
    if (passIfDue(m_state))
        cancelElsewhere(m_state);
}

bool CallProgress::clearCanceller()
{
    std::unique_lock<std::mutex> lock(m_state->cancelMutex);
    m_state->canceller = nullptr;
    m_state->cancelEnded.wait(lock, [&] { return m_state->cancelsRunning == 0; });
    m_state->armed = false;
    return !m_state->cancelStarted;
}

void CallProgress::setInDoubt(bool inDoubt)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->inDoubt = inDoubt;
}

BoundedCall::BoundedCall(const QString& what, int seconds, ThreadPark& park)
    : m_state(std::make_shared<CallState>(park))
{
    m_state->waitingFor = what;
    m_state->boundSeconds = seconds;
}

CallProgress BoundedCall::progress() const
{
    return CallProgress(m_state);
}

std::function<void(std::exception_ptr)> BoundedCall::finisher() const
{
    return [state = m_state](std::exception_ptr error) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->done)
                return;
            state->done = true;
            state->error = std::move(error);
            if (state->loop)
                QMetaObject::invokeMethod(state->loop, "quit", Qt::QueuedConnection);
        }
        // Told after the unlock, so that the waiting thread does not wake to a held mutex;
        // `state` outlives the wait that may end meanwhile.
        state->changed.notify_all();
    };
}

CallOutcome BoundedCall::wait(WaitIndicator* indicator, const QString& waitedFor)
{
    bool over = false;
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        if (m_state->changed.wait_for(lock, FirstWait, [&] { return m_state->done; }))
            over = true;
    }
    if (!over) {
        const QCoreApplication* app = QCoreApplication::instance();
        if (indicator && app && QThread::currentThread() == app->thread())
            over = waitWithEvents(m_state, *indicator, waitedFor);
        else {
            waitPlainly(m_state);
            over = true;
        }
    }
    bool abandoned = false;
    CallOutcome outcome;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (!m_state->done && !over && !m_state->boundPassed) {
            // Abandoned: no further step starts, and the one running is cancelled.
            m_state->boundPassed = true;
            m_state->passedAt = Clock::now();
            abandoned = true;
        }
        outcome = {CallOutcome::Answered, nullptr,
                   m_state->boundPassed,  m_state->waitingFor,
                   m_state->boundSeconds, m_state->inDoubt};
        if (m_state->done) {
            outcome.error = m_state->error;
        } else {
            outcome.kind = over ? CallOutcome::GivenUp : CallOutcome::Interrupted;
            m_state->over = true;
        }
    }
    if (abandoned)
        cancelElsewhere(m_state);
    return outcome;
}
