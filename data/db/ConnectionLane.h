#pragma once

#include "BoundedCall.h"
#include "ConnectionConfig.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CommandCall;
class Connection;
class ThreadPark;

/// One connection and the units of work handed to it, one at a time, each as one bounded
/// call (BoundedCall): a lookup, or a check with its insert and their transaction, crosses
/// threads once. Each call runs on a parked thread (ThreadPark), whichever is free, and finds
/// the same connection whichever thread runs it. The connection is made by the first call and
/// connects nothing until a statement runs.
class ConnectionLane
{
public:
    using Work = std::function<void(Connection&, CallProgress&)>;

    /// `indicator` (may be nullptr) is told of every wait.
    ConnectionLane(const ConnectionConfig& config, ThreadPark& park, WaitIndicator* indicator);
    /// Ends the lane: the connection is closed on a parked thread, and that is waited for
    /// (the grace at most); after a call that was given up, the thread of that call closes
    /// the connection once its driver returns, and that is not waited for.
    ~ConnectionLane();
    ConnectionLane(const ConnectionLane&) = delete;
    ConnectionLane& operator=(const ConnectionLane&) = delete;

    /// Runs `work` on a parked thread and waits for it. A failure of the work passes through
    /// with its own words, unless it is the station's bound (BoundPassed). Throws
    /// DatabaseFailure "<name>：<what>在 <n> 秒內沒有回應" when the step's bound and the grace
    /// pass with no answer (InDoubtFailure when that step was a commit), or when the work
    /// started no step after a bound passed; "<name>：等候<what>時被中斷" when the wait ends
    /// from outside; "<name>：無法啟動連線的執行緒（…）" when no thread can be had. After a
    /// call without an answer the lane is givenUp() and takes no further calls.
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

    /// Runs `work` on the calling thread as the next unit of `command` (CommandCall), which
    /// runs it on behalf of `whose`, and ends it as run() does when it answered. Throws
    /// CommandAbandoned when the command's wait ended meanwhile.
    void runHere(Work work, CommandCall& command, const void* whose);
    /// Ends a call as run() does: returns when it answered without a failure, else throws
    /// that failure; after an outcome without an answer the lane is givenUp().
    void conclude(const CallOutcome& outcome);

    bool givenUp() const { return m_givenUp; }

    /// Whether the connection is still open (a call runs, or it is yet to be closed). Stays
    /// readable after the ConnectionLane is gone.
    std::shared_ptr<const std::atomic<bool>> running() const;

    struct Shared;

private:
    QString m_name;
    int m_statementSeconds; // the bound of a call until its first step announces another
    ThreadPark& m_park;
    WaitIndicator* m_indicator;
    std::shared_ptr<Shared> m_shared;
    bool m_givenUp = false;
};
