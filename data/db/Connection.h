#pragma once

#include "ConnectionConfig.h"
#include "Link.h"

#include <chrono>
#include <map>
#include <memory>

class CallProgress;

/// One data source's connection, used by one call at a time (ConnectionLane), whichever
/// thread runs it, through the database's own C API: an ODBC link or an SQLite link (Link.h).
/// It connects at the first statement, keeps the connection for the next ones and drops it
/// after any failure. Each statement is prepared once per connection and executed again
/// with new values; a fresh connection prepares afresh.
///
/// A select that fails because the kept connection is gone (SQLSTATE class 08, or the
/// driver reports the connection dead) is tried once more on a fresh one, and so is the
/// first statement of a transaction and the begin of one, which the lost connection took
/// with it; nothing is tried again after a bound passed or any other error. An insert is
/// never repeated: before one runs outside a transaction on a kept connection that has not
/// answered for StaleAfterSeconds (long enough to have gone stale), a trivial select proves
/// that the connection still answers, else a fresh one is made.
///
/// Each step (the credential store, the login, each statement, the commit) is announced to
/// `progress` with its bound and the way to cancel it; `progress` refuses to start a step
/// once a bound has passed. The drivers' own limits are the station's bounds. Every failure
/// throws DatabaseFailure with the driver's message, never containing the password.
class Connection
{
public:
    static constexpr int StaleAfterSeconds = 2;

    explicit Connection(ConnectionConfig config);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ResultRows select(const Statement& statement, const Parameters& parameters,
                      CallProgress& progress);
    void execute(const Statement& statement, const Parameters& parameters, CallProgress& progress);
    /// Connects (if not connected) and returns the driver's name and version.
    QString driverDescription(CallProgress& progress);

    /// Begins a transaction that keeps a check and the insert it decides on together: at
    /// serializable isolation through the driver, or "BEGIN IMMEDIATE" on SQLite, which
    /// takes the database's write lock at once. False, doing nothing, where the driver
    /// offers no transactions. A begin that fails on a kept connection runs again on a fresh
    /// one: nothing is written yet.
    bool begin(CallProgress& progress);
    /// Commits; throws SerializationFailure when another connection's transaction got in
    /// the way, InDoubtFailure when the connection was lost while the commit ran. Any
    /// failure drops the connection, and with it the transaction.
    void commit(CallProgress& progress);
    /// Undoes the open transaction, if any; a failure, or a bound that has passed, drops the
    /// connection instead. Never throws.
    void rollback(CallProgress& progress) noexcept;
    /// Connects (if not connected) and hands the link to `use`, within the statement bound.
    void inspect(const std::function<void(Link&)>& use, CallProgress& progress);
    bool isConnected() const { return m_connected; }

private:
    /// A statement prepared on the current link, and its parameters' names by position.
    struct Prepared
    {
        std::unique_ptr<LinkStatement> statement;
        QStringList names;
        bool distinctNames = false;
    };

    void connect(CallProgress& progress);
    void disconnect();
    /// The tests' hold on a step (ConnectionFaults::beforeStep, afterStep), if any.
    void beforeStep(ConnectionStep step, CallProgress& progress);
    void afterStep(ConnectionStep step, CallProgress& progress);
    bool answers(CallProgress& progress);
    bool mayHaveGoneStale() const;
    void answered();
    Prepared& prepared(const QString& text);
    void startTransaction(CallProgress& progress);
    void commitInDoubt(CallProgress& progress);
    /// Runs `text` (no parameters, no rows) with its bound and cancel; a failure drops the
    /// connection and throws. A cancel sent meanwhile closes the connection and fails the
    /// step, in doubt when `inDoubt` (a commit).
    void command(const QString& text, CallProgress& progress, bool inDoubt = false);
    /// Runs `prepared` with the way to cancel it. False when a cancel was sent: once that
    /// cancel has returned, the connection is closed here, on the call's thread, which undoes
    /// its open transaction; `failure` says how the run ended.
    bool runCancellable(Prepared& prepared, const QList<QVariant>& values, ResultRows* rows,
                        CallProgress& progress, std::unique_ptr<LinkFailure>& failure,
                        const ConnectionStep* step);
    [[noreturn]] void fail(const LinkFailure& failure, bool inDoubt = false);
    ResultRows run(const Statement& statement, const Parameters& parameters, bool keepRows,
                   CallProgress& progress);

    ConnectionConfig m_config;
    std::unique_ptr<Link> m_link;
    bool m_connected = false;
    bool m_sqlite = false;
    using Transactions = Link::Transactions;
    Transactions m_transactions = Transactions::None;
    bool m_inTransaction = false;
    bool m_transactionUsed = false; // a statement has run in the open transaction
    std::chrono::steady_clock::time_point m_lastAnswer;
    std::map<QString, Prepared> m_prepared; // by statement text
};
