#pragma once

// A slow server at one step of one data source's connections, through the connection's
// seam (ConnectionFaults::beforeStep, afterStep): the step is held as a server would hold
// it, and the station's cancel is answered at once, late or never. Library
// `labelimport_testsupport`.
//
//     StepHold hold({ConnectionStep::Execute, 1, HoldPlan::Before, HoldPlan::Timing::Never,
//                    HoldPlan::Cancel::AtOnce});
//     queue.setFaults(hold.faults());
//     ... run the command ...
//     hold.release(); // every late answer lands now
//
// Until release(), a hold that waits for the end (Timing::Never, Cancel::Never) pins its
// thread, as a driver stuck in its call would.

#include "ConnectionConfig.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <memory>

/// Where and how a step is held.
struct HoldPlan
{
    enum When
    {
        Before, // the step has not yet happened in the database
        After,  // it has happened; its answer is late
    };
    enum class Timing
    {
        InBound,   // answered well before the bound
        Past1ms,   // 1 ms after the bound
        Past40ms,  // 40 ms after it
        InGrace,   // within the grace (a second after the bound)
        PastGrace, // after the bound and the grace, once the caller has moved on
        Never,     // not before release()
    };
    enum class Cancel
    {
        AtOnce, // the cancel ends the hold as it is sent
        Late,   // it lands 1.5 s after it is sent, still within the grace
        Never,  // it does not return before release()
    };

    ConnectionStep step = ConnectionStep::Execute;
    int occurrence = 1; // the n-th time this step runs over the connections given these
                        // faults (0: every time)
    When when = Before;
    Timing timing = Timing::InBound;
    Cancel cancel = Cancel::AtOnce;
};

/// The words of a driver whose step was cancelled before it happened.
extern const QString CancelledWords; // "canceling statement due to user request"

/// One hold, shared by every connection that the faults are given to.
class StepHold
{
public:
    explicit StepHold(HoldPlan plan);
    ~StepHold(); // releases

    /// The faults to hand to DataSource::setFaults. `loseCommitAnswer`: the first commit is
    /// applied and its answer lost, so that a read-back follows.
    std::shared_ptr<ConnectionFaults> faults(bool loseCommitAnswer = false);

    /// Ends every hold and cancel still waiting, now and from now on.
    void release();
    /// Whether the step was reached, and whether its hold saw a cancel.
    bool reached() const;
    bool cancelled() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

/// Holds the step for a plan, on the connection's thread (what StepHold's faults run).
void HoldStep(const std::shared_ptr<StepHold::State>& state, CallProgress& progress);
