/*
 * Makes one step of a connection as slow as a plan asks. faults() builds a before and an after
 * hook that share one State with the StepHold; the hook whose turn it is calls HoldStep, which
 * blocks the connection's thread until the answer time, a landed cancel or release(). The cancel
 * arrives through the canceller registered with CallProgress, which has to run on another thread
 * than the held one. Since State is held by shared_ptr, hooks and cancellers may outlive the
 * StepHold.
 */
#include "StepHold.h"

#include "BoundedCall.h"
#include "DatabaseFailure.h"

#include <condition_variable>
#include <mutex>
#include <thread>

const QString CancelledWords = QStringLiteral("canceling statement due to user request");

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
// Long enough to stand for never; a real time point, which the wait's clock can convert.
Clock::time_point farFuture()
{
    return Clock::now() + 1h;
}
} // namespace

// `mutex` guards `seen` and `released`, and `changed` signals a release or a landed cancel. `plan`
// is written only before the hooks exist, so it is read without the lock.
struct StepHold::State
{
    HoldPlan plan;
    std::mutex mutex;
    std::condition_variable changed;
    int seen = 0;
    bool released = false;
    std::atomic<bool> reached{false};
    std::atomic<bool> cancelled{false};

    // Waits until `until`, or release(), or `stop()`; under no lock of the caller's.
    template <class Stop> void waitUntil(Clock::time_point until, Stop stop)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_until(lock, until, [&] { return released || stop(); });
    }
};

namespace {

// InBound takes the earlier of two times: with 10 s left it answers after 200 ms, with 150 ms left
// after 50 ms. With less than 100 ms left the time is already past, and the hold ends at once.
Clock::time_point answerTime(HoldPlan::Timing timing, Clock::time_point deadline)
{
    const auto grace = std::chrono::milliseconds(CancelGraceMilliseconds);
    switch (timing) {
    case HoldPlan::Timing::InBound:
        return std::min(Clock::now() + 200ms, deadline - 100ms);
    case HoldPlan::Timing::Past1ms:
        return deadline + 1ms;
    case HoldPlan::Timing::Past40ms:
        return deadline + 40ms;
    case HoldPlan::Timing::InGrace:
        return deadline + 1000ms;
    case HoldPlan::Timing::PastGrace:
        return deadline + grace + 1500ms; // time for the caller's read-back meanwhile
    case HoldPlan::Timing::Never:
        break;
    }
    return farFuture();
}

} // namespace

void HoldStep(const std::shared_ptr<StepHold::State>& state, CallProgress& progress)
{
    const HoldPlan& plan = state->plan;
    state->reached = true;
    const auto answer = answerTime(plan.timing, progress.deadline());
    // Belongs to this hold alone. state->cancelled stays true for good, so using it here would let
    // an old cancel end a later hold when the plan holds every occurrence.
    auto landed = std::make_shared<std::atomic<bool>>(false);
    progress.setCanceller([state, landed, cancel = plan.cancel] {
        if (cancel == HoldPlan::Cancel::Late)
            state->waitUntil(Clock::now() + 1500ms, [] { return false; });
        else if (cancel == HoldPlan::Cancel::Never)
            state->waitUntil(farFuture(), [] { return false; });
        {
            // Set under the mutex although atomic: otherwise the change and its notify could fall
            // between the waiter's check and its sleep, and the wake-up would be lost.
            std::lock_guard<std::mutex> lock(state->mutex);
            *landed = true;
            state->cancelled = true;
        }
        state->changed.notify_all();
    });
    // Before the step, a cancel that lands ends the wait; after it, the answer comes when it
    // comes.
    state->waitUntil(answer, [&] { return plan.when == HoldPlan::Before && landed->load(); });
    // Decided before clearCanceller, which may take time. A cancel that lands once the answer is
    // due has lost, and the step goes on.
    const bool cancelledFirst = landed->load() && Clock::now() < answer;
    progress.clearCanceller(); // a cancel still on its way is waited for, as a driver would
    if (plan.when == HoldPlan::Before && cancelledFirst)
        throw DatabaseFailure(CancelledWords);
}

StepHold::StepHold(HoldPlan plan) : m_state(std::make_shared<State>())
{
    m_state->plan = plan;
}

StepHold::~StepHold()
{
    // Wakes threads still held, which keep the State alive until they are done with it.
    release();
}

std::shared_ptr<ConnectionFaults> StepHold::faults(bool loseCommitAnswer)
{
    auto faults = std::make_shared<ConnectionFaults>();
    auto hook = [state = m_state](HoldPlan::When when) {
        return [state, when](ConnectionStep step, CallProgress& progress) {
            if (step != state->plan.step)
                return;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                const int n = state->plan.occurrence;
                // Only the before hook counts, and it counts even for an After plan, so both hooks
                // see the same number. With occurrence 2, the first run leaves here at 1, the
                // second is held, and the third leaves at 3. The test of `when` must therefore
                // come after the count.
                if (when == HoldPlan::Before && ++state->seen != n && n != 0)
                    return;
                if (when == HoldPlan::After && state->seen != n && n != 0)
                    return;
                if (when != state->plan.when)
                    return;
            }
            // Called without the lock, because the wait inside takes the same mutex.
            HoldStep(state, progress);
        };
    };
    faults->beforeStep = hook(HoldPlan::Before);
    faults->afterStep = hook(HoldPlan::After);
    if (loseCommitAnswer) {
        auto asked = std::make_shared<std::atomic<bool>>(false);
        // exchange returns the old value, so the first call alone yields true, even across copies
        // of the function.
        faults->loseCommitAnswer = [asked] { return !asked->exchange(true); };
    }
    return faults;
}

bool StepHold::reached() const
{
    return m_state->reached;
}

bool StepHold::cancelled() const
{
    return m_state->cancelled;
}

void StepHold::release()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Never reset, so later holds return at once as well.
        m_state->released = true;
    }
    m_state->changed.notify_all();
}
