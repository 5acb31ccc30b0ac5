#pragma once

#include "BoundedCall.h"
#include "ConnectionConfig.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Connection;
class ThreadPark;

/// A thread that owns one connection and runs the units of work handed to it, one at a time,
/// each as one bounded call (BoundedCall): a lookup, or a check with its insert and their
/// transaction, crosses threads once.
class ConnectionThread
{
public:
    using Work = std::function<void(Connection&, CallProgress&)>;

    /// Takes a parked thread; the connection object is made there and connects nothing yet.
    /// `indicator` (may be nullptr) is told of every wait. Throws DatabaseFailure when no
    /// thread can be had.
    ConnectionThread(const ConnectionConfig& config, ThreadPark& park, WaitIndicator* indicator);
    /// Ends the thread's work: the connection is closed on its thread, which goes back to the
    /// park, and that is waited for (the grace at most); a thread whose call was given up
    /// does so once its driver returns, and is not waited for.
    ~ConnectionThread();
    ConnectionThread(const ConnectionThread&) = delete;
    ConnectionThread& operator=(const ConnectionThread&) = delete;

    /// Runs `work` on the thread and waits for it. A failure of the work passes through with
    /// its own words, unless it is the station's bound (BoundPassed). Throws DatabaseFailure
    /// "<name>：<what>在 <n> 秒內沒有回應" when the step's bound and the grace pass with no
    /// answer (InDoubtFailure when that step was a commit), or when the work started no step
    /// after a bound passed; "<name>：等候<what>時被中斷" when the wait ends from outside.
    /// After a call without an answer the thread is givenUp() and takes no further calls.
    void run(Work work);
    /// The same for work that returns a value.
    template <class R> R call(std::function<R(Connection&, CallProgress&)> work)
    {
        auto result = std::make_shared<std::optional<R>>();
        run([work = std::move(work), result](Connection& c, CallProgress& p) {
            *result = work(c, p);
        });
        return std::move(**result); // run() returned: the work answered, without a failure
    }

    bool givenUp() const { return m_givenUp; }

    /// Whether the thread still holds its connection (is running, or has work to end).
    /// Stays readable after the ConnectionThread is gone.
    std::shared_ptr<const std::atomic<bool>> running() const;

    struct Queue;

private:
    QString m_name;
    int m_statementSeconds; // the bound of a call until its first step announces another
    ThreadPark& m_park;
    WaitIndicator* m_indicator;
    std::shared_ptr<Queue> m_queue;
    bool m_givenUp = false;
};
