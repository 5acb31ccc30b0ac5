#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

/// Threads that never end: each runs one piece of work after another and waits for the next
/// in between, asleep, for the life of the process. The end of a thread destroys the thread-local
/// objects that Qt and the drivers leave on it, and with MinGW-w64 that runs after the thread's
/// storage is freed, which crashed the process or hung its exit; a parked thread never ends, so
/// that never happens.
///
/// The park is the process's one piece of shared state (shared()); tests may make parks of
/// their own. A park is never destroyed while its threads run: shared() is never destroyed.
class ThreadPark
{
public:
    /// Makes a thread; throws what making one throws (std::system_error).
    using ThreadMaker = std::function<std::thread(std::function<void()> body)>;

    explicit ThreadPark(ThreadMaker makeThread = {});
    ThreadPark(const ThreadPark&) = delete;
    ThreadPark& operator=(const ThreadPark&) = delete;

    /// The process's park, made at its first use and never destroyed.
    static ThreadPark& shared();

    /// Runs `work` on a parked thread, making one when none is waiting. Throws (and runs
    /// nothing) when a thread is needed and cannot be made. A failure that escapes `work` is
    /// dropped: work must report its own outcome.
    void run(std::function<void()> work);

    /// Counts a thread outside the park as busy while the returned token lives: one held by
    /// a job of a library's own (the credential store's).
    std::shared_ptr<void> hold();

    /// Threads running work now or about to, and holds: those still held by a driver or a
    /// store among them. A process that ends while any are busy must end without waiting.
    std::size_t busy() const;
    /// An object whose thread runs an event loop for the life of the park, for a library
    /// that ties itself to the first thread that uses it and delivers on that thread's
    /// events (the credential store's). Made at the first call; needs a Qt application.
    QObject* eventContext();

    /// Threads made so far.
    std::size_t threads() const;

private:
    void serve();

    ThreadMaker m_makeThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::function<void()>> m_work;
    std::size_t m_idle = 0;    // threads waiting for work, less the work queued for them
    std::size_t m_threads = 0; // threads made
    std::size_t m_holds = 0;
    std::once_flag m_eventOnce;
    QObject* m_eventContext = nullptr;
};
