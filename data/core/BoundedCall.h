#pragma once

// One call handed to another thread and waited for within a bound: the waiting thread asks
// the worker to cancel once the bound has passed, and gives the call up once a grace has
// passed as well, whatever the worker does. Nothing here knows what the call does.

#include "DatabaseFailure.h"

#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class ThreadPark;
struct CallState;

/// What a wait is for, as a window tells its user: the shown name of what is waited for (a
/// data source as DataSource knows it, the credential store) and the bound of the step that
/// is waited for, in seconds (0: none).
struct WaitSubject
{
    QString source;
    int boundSeconds = 0;
};

/// Told when a thread starts and stops waiting for a call, and what for, so that a window
/// can show that it is busy, hold back the user's input and say what it waits for. A wait
/// that has an indicator keeps the waiting thread's events flowing (it must then be a thread
/// with an event loop, the GUI's).
class WaitIndicator
{
public:
    virtual ~WaitIndicator() = default;
    virtual void waitStarted(const WaitSubject& subject) = 0;
    /// Told during a wait when what it waits for changes: the bound (the call's next step
    /// has another) or the source (a command's next unit runs on another data source).
    virtual void waitChanged(const WaitSubject& subject) { (void)subject; }
    virtual void waitEnded() = 0;
};

/// How long a wait goes on after its bound has passed and the worker was asked to cancel,
/// before the call is given up.
constexpr int CancelGraceMilliseconds = 2000;

/// Thrown on the worker when it starts a step after the call's bound has passed: the
/// waiting thread reports the bound.
class BoundPassed : public DatabaseFailure
{
public:
    BoundPassed() : DatabaseFailure(QString()) {}
};

struct CallOutcome;

/// The worker's side of a call: what it waits for, and how to cancel that.
class CallProgress
{
public:
    explicit CallProgress(std::shared_ptr<CallState> state) : m_state(std::move(state)) {}

    /// The next step waits for `what` (a name for messages), which must answer within
    /// `seconds` from now (0: no bound). Throws BoundPassed, starting nothing, once any
    /// bound of the call has passed, or the call was abandoned: a bound that passed sticks.
    /// Each of these reads the clock itself: a bound passes when its time comes, whether or
    /// not the waiting thread has looked.
    void expect(const QString& what, int seconds);
    /// Throws BoundPassed once a bound of the call has passed.
    void checkBound() const;
    bool boundPassed() const;
    /// When the current step's bound passes (the far future when it has none).
    std::chrono::steady_clock::time_point deadline() const;

    /// How to make the worker's current step give up. Runs at once, on another thread,
    /// when the bound has already passed; else at most once, when it passes. A cancel never
    /// holds a lock that the worker needs.
    void setCanceller(std::function<void()> cancel);
    /// Forgets the canceller, and waits for a cancel that is still running to return (a
    /// cancel that hangs holds the worker here, and its call is given up). False when a
    /// cancel was started since the canceller was set: the step it was meant for may have
    /// been cancelled or not, and its connection's state is unknown. What it cancelled may be
    /// freed once this returns. A canceller set in place of another (a test's hold inside a
    /// step) shares its step: a cancel of either makes the step's clear false.
    bool clearCanceller();

    /// A command's next unit (CommandCall): from now on the call waits for `what` on
    /// `subject.source` within `subject.boundSeconds`, as a call of its own would, a bound
    /// that passed in an earlier unit forgotten; once the call's wait has ended without its
    /// answer, the passed bound stays, and the unit starts no step.
    void startUnit(const WaitSubject& subject, const QString& what);
    /// Whether the waiting thread has stopped waiting without the answer (given up or
    /// interrupted).
    bool waitOver() const;
    /// The current unit's end as an Answered outcome with `error`.
    CallOutcome answered(std::exception_ptr error) const;

    /// Marks the steps from now on as those whose outcome is in doubt when the call ends
    /// without an answer (a commit whose reply may be lost), or no longer.
    void setInDoubt(bool inDoubt);

private:
    std::shared_ptr<CallState> m_state;
};

/// How a call ended, as the waiting thread saw it.
struct CallOutcome
{
    enum Kind
    {
        Answered,    // the worker ended, with `error` or without
        GivenUp,     // the bound and the grace passed first; the worker is left running
        Interrupted, // the wait ended from outside (an event loop told to exit): the call is
                     // abandoned, as if its bound had passed, and its step cancelled
    };
    Kind kind;
    std::exception_ptr error; // when Answered: the worker's failure, if any
    bool boundPassed;         // some bound of the call passed
    QString waitingFor;       // what the last step waited for
    int boundSeconds;         // and its bound
    bool inDoubt;             // the worker was in a step marked in doubt
};

/// One call. The caller makes it, hands `progress()` and `finish` to the worker (through
/// whatever carries work to its thread) and waits.
class BoundedCall
{
public:
    /// A call whose first step waits for `what` within `seconds`; cancels run on `park`.
    BoundedCall(const QString& what, int seconds, ThreadPark& park);

    CallProgress progress() const;
    /// The worker's answer: ends the wait. Safe from any thread, also after a give-up.
    std::function<void(std::exception_ptr)> finisher() const;

    /// Waits for the answer, the give-up or an interruption, asleep. With an indicator, on
    /// the application's main thread, runs its event loop meanwhile (after a first moment
    /// without, in which a quick answer comes) and tells the indicator what it waits for:
    /// `waitedFor` and the bound of the step running; elsewhere it simply waits.
    CallOutcome wait(WaitIndicator* indicator, const QString& waitedFor = {});

private:
    std::shared_ptr<CallState> m_state;
};
