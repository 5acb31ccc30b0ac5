#pragma once

#include "BoundedCall.h"
#include "ConnectionConfig.h"
#include "DataSourceName.h"
#include "Session.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CommandCall;
class Connection;
class ConnectionLane;
class Link;
struct CommandEnd;

/// One database reached through one connection setting (see ConnectionSettings): a Session
/// whose statements run on its connection, one call at a time, each on a parked thread
/// (ConnectionLane).
///
/// The calling thread waits for each statement within its bound (WaitBounds: the login, each
/// statement; the credential store bounds its own wait), keeping its events flowing and
/// telling `indicator` when it is the application's main thread. When a bound passes, the
/// running statement is cancelled and no further step starts; a driver that has still not
/// returned after the grace has its connection given up, and the next statement starts
/// afresh on a new one. A failure then reads "<shown name>：資料庫在 <n> 秒內沒有回應"; a driver
/// that answers within the grace, its own limit among them, gives its own words, followed by that
/// line when the bound had passed; a login whose driver did not return has the line for a
/// server that cannot be reached above it (LoginFailure.h). A connection whose cancel hangs is
/// given up like one whose driver hangs. At most MaxGivenUp connections given up are left to their
/// drivers for one connection setting in the whole process (every DataSource of that setting shares
/// them): beyond them every call fails at once (TooManyGivenUp) until one returns and is closed.
///
/// The connection opens at the first statement and stays open for the next ones (see
/// Connection for when a statement is tried again on a fresh one). Every other failure
/// throws DatabaseFailure with the driver's message.
class DataSource : public Session
{
public:
    using PasswordSource = ::PasswordSource;
    static constexpr int MaxGivenUp = 2;

    /// `readOnly`: the connection is opened read-only where the driver allows it (an
    /// SQLite file, or an ODBC driver that takes SQL_ATTR_ACCESS_MODE), and atomically and
    /// inspect throw Failure before they reach it.
    DataSource(QString name, QString connectionSetting, PasswordSource password = {},
               WaitBounds bounds = {}, WaitIndicator* indicator = nullptr, bool readOnly = false);
    /// A data source whose composed lines show `name.shown` (the other one shows its name).
    DataSource(const DataSourceName& name, QString connectionSetting, PasswordSource password = {},
               WaitBounds bounds = {}, WaitIndicator* indicator = nullptr, bool readOnly = false);
    /// Never waits for a connection whose call was given up.
    ~DataSource() override;

    /// Connects now (if not connected) and returns the driver's name and version as the
    /// driver reports them. Used by the settings editor's connection test.
    QString driverDescription();
    /// Connects now (if not connected) and hands the connection's link (Link.h) to `use`, on
    /// the connection's thread and within the statement bound, for the catalog look-ups
    /// of the settings editor's connection test. Failures of `use` pass through.
    void inspect(std::function<void(Link&)> use);
    /// The name that the lines the station composes show ("ERP 製令資料庫"): in the bound's
    /// line, in the lines above a failed login's driver words (LoginFailure.h), and for a
    /// window that tells what it waits for. name() stays the code's ("ADOQuery1").
    const QString& shownName() const { return m_config.name; }
    /// Whether a connection is currently held.
    bool isConnected();

    /// A check and the insert it decides on, as one call on the connection: `pair`
    /// gets a Session for its statements, runs them, and returns whether it wrote. `pair`
    /// and `readBack` run on another thread: they must own what they use (capture by value)
    /// and touch nothing of the caller's.
    ///
    /// The pair runs as one transaction where the database offers one (see
    /// Connection::begin), so that two stations cannot both find a row missing and both add
    /// it. When another station's transaction gets in the way (SerializationFailure) the
    /// pair runs again from its check, until the statement bound has passed since the
    /// first; any other failure undoes what the pair wrote and is thrown on.
    ///
    /// A pair that returns false (it wrote nothing) is rolled back, not committed, and the
    /// outcome is false whatever the rollback answers: a rollback that fails or does not
    /// answer within the bound closes the connection (or has it given up), and the next
    /// statement starts on a fresh one. A commit
    /// whose answer is lost (InDoubtFailure) is resolved, not guessed: `readBack` runs on a
    /// fresh connection and tells whether the pair's row is there. If it is, the outcome is
    /// true, as if the commit had answered; if not, the failure stands, with a line saying
    /// the row may be there when the commit was given up while its driver still ran (it may
    /// yet land); if the read-back fails too, the failure is thrown with the read-back's
    /// words and that line.
    bool atomically(std::function<bool(Session&)> pair, std::function<bool(Session&)> readBack);

    /// What a pair's unit comes to when it ended with `failure` (a Failure), as atomically
    /// ends it: a commit in doubt is read back with `readBack`; any other failure of a pair
    /// that ran to its end and wrote nothing (`wroteNothing`) is false; else the failure is
    /// thrown on.
    bool settle(std::exception_ptr failure, bool wroteNothing,
                const std::function<bool(Session&)>& readBack);

    /// Runs `command` on a parked thread and waits for it once (CommandCall), each statement
    /// and unit that it makes there on one of `sources` running on that thread, one after
    /// another, each within its bound as this class runs it on its own; the wait tells the
    /// indicator of the first source. `command` between its statements may use what the caller
    /// owns. When the wait ended while a source's unit had not answered, that source has given
    /// up its connection as a call of its own would, and the end holds it and the failure it
    /// makes of that. When no thread can be had, nothing runs.
    static CommandEnd runOnOneThread(const std::vector<DataSource*>& sources,
                                     std::function<void()> command);

    /// The connections of this data source's setting given up and still held by their
    /// drivers, in the whole process.
    int givenUpStillRunning();

    /// Tests only: the faults that connections made from now on meet.
    void setFaults(std::shared_ptr<ConnectionFaults> faults)
    {
        m_config.faults = std::move(faults);
    }

protected:
    ResultRows runSelect(const Statement& statement, const Parameters& parameters) override;
    void runExecute(const Statement& statement, const Parameters& parameters) override;

private:
    void refuseIfReadOnly(const QString& what) const;
    ConnectionLane& lane();
    template <class R> R call(std::function<R(Connection&, CallProgress&)> work);
    void run(std::function<void(Connection&, CallProgress&)> work);
    void dropGivenUpLane();
    std::exception_ptr unanswered(const CallOutcome& outcome);

    ConnectionConfig m_config;
    WaitIndicator* m_indicator;
    std::unique_ptr<ConnectionLane> m_lane;
    CommandCall* m_command = nullptr; // while runOnOneThread waits
};

/// How DataSource::runOnOneThread ended: whether the command ran to its end while the caller
/// waited, and its failure if so; else the source whose unit did not answer, if any, and the
/// failure it made of that.
struct CommandEnd
{
    bool answered = false;
    std::exception_ptr failure;
    DataSource* unanswered = nullptr;
    std::exception_ptr unansweredFailure;
};
