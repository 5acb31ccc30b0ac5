#pragma once

// One command handed to another thread once, its units of work run there one after another,
// each within a bound of its own: the calling thread waits once for the whole command where
// each unit would otherwise cross threads, and wait, on its own.

#include "BoundedCall.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class ThreadPark;

/// Thrown on the command's thread as a unit returns after the command's wait has ended
/// without it (given up or interrupted): what the caller owns may be gone from then on. It is
/// no Failure, and nothing catches it but CommandCall; what lies between the command and its
/// units may handle it only with what it owns.
struct CommandAbandoned
{
};

/// A command whose units run one after another on one parked thread. The command's own code
/// between its units runs while the calling thread waits, with the thread's gate held, and may
/// use what the caller owns; a unit's work runs outside the gate and must own what it uses, as
/// a BoundedCall's work does. Each unit is bounded as a BoundedCall of its own would be: a
/// bound that passed in a unit that then answered does not stop the next one. When the wait
/// ends without the command (the unit's bound and the grace passed, or the wait was
/// interrupted), the unit under way is the one that did not answer, no further unit starts a
/// step, and the calling thread returns only once the command's thread is inside that unit's
/// work or done.
class CommandCall
{
public:
    /// `first`: what the wait is for until the first unit starts.
    CommandCall(ThreadPark& park, const WaitSubject& first);
    CommandCall(const CommandCall&) = delete;
    CommandCall& operator=(const CommandCall&) = delete;

    /// How the wait ended: the outcome as BoundedCall::wait tells it (when Answered, with
    /// the command's failure, if any), and when it ended without the command, the `whose` of
    /// the unit then under way (nullptr when none was).
    struct End
    {
        CallOutcome outcome;
        const void* unanswered = nullptr;
    };

    /// Runs `command` on a parked thread and waits for it, as BoundedCall::wait does with
    /// `indicator`, telling it each unit's subject. Throws, running nothing, what
    /// ThreadPark::run throws.
    End run(std::function<void()> command, WaitIndicator* indicator);

    /// Whether the calling thread is the one running this command.
    bool onCommandThread() const;

    /// On the command's thread: runs `work` as the command's next unit, on behalf of `whose`,
    /// its first step waiting for `what` on `subject.source` within `subject.boundSeconds`,
    /// and returns its end as an Answered outcome (with the work's failure, if any). Throws
    /// CommandAbandoned when the wait has ended meanwhile.
    CallOutcome unit(const void* whose, const WaitSubject& subject, const QString& what,
                     const std::function<void(CallProgress&)>& work);

    struct Shared;

private:
    ThreadPark& m_park;
    WaitSubject m_first;
    BoundedCall m_call;
    std::shared_ptr<Shared> m_shared;
};
