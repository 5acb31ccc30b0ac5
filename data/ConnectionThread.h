#pragma once

// The one place where work crosses threads. Each data source runs its connection on a thread
// of its own (ConnectionThread); the thread that asks for a call waits for it within a bound,
// keeping its events flowing when it is the application's main thread, and gives the call up
// when the bound and a short grace have passed, whatever the driver does.

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Connection;
class QObject;
struct ConnectionConfig;
struct CallState;

/// Told when the application's main thread starts and stops waiting for a connection
/// thread, so that a window can show that it is busy and hold back the user's input.
class WaitIndicator
{
public:
    virtual ~WaitIndicator() = default;
    virtual void waitStarted() = 0;
    virtual void waitEnded() = 0;
};

/// The indicator for every wait on the application's main thread; nullptr for none. The
/// indicator must outlive the waits; set nullptr before destroying it.
void setWaitIndicator(WaitIndicator* indicator);

/// How long a wait goes on after its bound has passed and the driver was asked to cancel,
/// before the call is given up.
constexpr int CancelGraceMilliseconds = 2000;

/// Asks `context`'s thread (which runs its event loop) to call `start`, which begins work
/// that ends, on any thread, by calling the function it is given, with the failure or
/// nullptr. Waits like a connection call: true once the work ended (rethrowing its
/// failure), false when `seconds` passed first; the work is then left to end on its own.
using CallDone = std::function<void(std::exception_ptr)>;
bool callOnThread(QObject* context, std::function<void(CallDone)> start, int seconds);

/// What a call running on a connection thread tells the thread that waits for it.
class CallProgress
{
public:
    explicit CallProgress(std::shared_ptr<CallState> state) : m_state(std::move(state)) {}

    /// From now on the call waits for `what` ("the database", "the credential store"),
    /// which must answer within `seconds` (0: no bound).
    void expect(const QString& what, int seconds);
    /// How to make the driver give up what the call now waits for. Called at most once, from
    /// another thread, while the canceller is set; clearCanceller() returns only once no
    /// call of it is running any more.
    void setCanceller(std::function<void()> cancel);
    void clearCanceller();
    /// Whether the waiting thread found the bound passed: the call must then end with a
    /// failure and must not try again.
    bool timedOut() const;

private:
    std::shared_ptr<CallState> m_state;
};

/// A thread that owns one connection and runs the calls handed to it, one at a time.
class ConnectionThread
{
public:
    using Work = std::function<void(Connection&, CallProgress&)>;

    /// Starts the thread; the connection object is made there, and connects nothing yet.
    explicit ConnectionThread(const ConnectionConfig& config);
    /// Ends the thread: an idle one closes its connection and is waited for (a short while
    /// at most); one whose call was given up is left to end on its own.
    ~ConnectionThread();
    ConnectionThread(const ConnectionThread&) = delete;
    ConnectionThread& operator=(const ConnectionThread&) = delete;

    /// Runs `work` on the thread and waits for it; returns what it returns and throws what
    /// it throws. When the call's current bound and the grace pass, throws DatabaseFailure
    /// "<data source>: no answer from <what> within <n> s"; when only the bound passed and
    /// the call then failed, the same. After a call was given up the thread is abandoned()
    /// and takes no further calls.
    template <class R> R call(std::function<R(Connection&, CallProgress&)> work)
    {
        auto result = std::make_shared<std::optional<R>>();
        runAndWait([work = std::move(work), result](Connection& c, CallProgress& p) {
            *result = work(c, p);
        });
        return std::move(**result);
    }

    bool abandoned() const { return m_abandoned; }

    /// How many threads that were given up still hang in a driver. A process that ends
    /// while some do must end without waiting for them.
    static int abandonedStillRunning();

    struct Shared;

private:
    void runAndWait(Work work);

    QString m_name;
    int m_statementSeconds; // the bound of a call until it announces another
    std::shared_ptr<Shared> m_shared;
    bool m_abandoned = false;
};
