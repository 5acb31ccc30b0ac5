/*
 * Runs a command on a parked thread while the caller waits, with one mutex, the gate, deciding
 * when the caller's own things may be used. The command holds the gate except while unit runs a
 * unit's work. A wait that ends unanswered takes the gate before run returns.
 */
#include "CommandCall.h"

#include "ThreadPark.h"

#include <mutex>

/// What the command's thread shares with the waiting thread. `gate` is held by the command's
/// thread except inside a unit's work; `inUse` under it.
struct CommandCall::Shared
{
    std::mutex gate;
    std::atomic<std::thread::id> thread{};
    const void* inUse = nullptr;
};

CommandCall::CommandCall(ThreadPark& park, const WaitSubject& first)
    : m_park(park), m_first(first), m_call(QString(), first.boundSeconds, park),
      m_shared(std::make_shared<Shared>())
{
}

CommandCall::End CommandCall::run(std::function<void()> command, WaitIndicator* indicator)
{
    m_park.run([shared = m_shared, command = std::move(command), finish = m_call.finisher()] {
        std::exception_ptr error;
        shared->gate.lock();
        shared->thread = std::this_thread::get_id();
        try {
            command();
        } catch (const CommandAbandoned&) {
        } catch (...) {
            error = std::current_exception();
        }
        // A parked thread goes on to other work, so its id must not still pass for this command's.
        shared->thread = std::thread::id();
        shared->gate.unlock();
        finish(error);
    });
    End end{m_call.wait(indicator, m_first.source), nullptr};
    if (end.outcome.kind != CallOutcome::Answered) {
        // Blocks while the command's own code runs between units; a unit's work leaves the gate
        // open.
        std::lock_guard<std::mutex> gate(m_shared->gate);
        end.unanswered = m_shared->inUse;
    }
    return end;
}

bool CommandCall::onCommandThread() const
{
    return m_shared->thread.load() == std::this_thread::get_id();
}

CallOutcome CommandCall::unit(const void* whose, const WaitSubject& subject, const QString& what,
                              const std::function<void(CallProgress&)>& work)
{
    const std::shared_ptr<Shared> shared = m_shared; // `this` may be gone once the gate opens
    CallProgress progress = m_call.progress();
    progress.startUnit(subject, what);
    // Set before the gate opens, so that run never finds it open with the unit unnamed.
    shared->inUse = whose;
    shared->gate.unlock();
    std::exception_ptr error;
    try {
        work(progress);
    } catch (...) {
        error = std::current_exception();
    }
    shared->gate.lock();
    // `inUse` stays set on this path: if this thread retakes the gate before run does, run still
    // learns which unit went unanswered.
    if (progress.waitOver())
        throw CommandAbandoned();
    shared->inUse = nullptr;
    return progress.answered(std::move(error));
}
