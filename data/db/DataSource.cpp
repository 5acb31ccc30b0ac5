/*
 * Turns a session's calls into work on a connection lane and waits for each one there. Selects,
 * executes, transactions and inspections all end in run(), which hands a closure to the lane or,
 * inside runOnOneThread(), runs it on the command's own thread. The lane is made on demand by
 * lane() and thrown away once its connection has been given up, so a null m_lane means that the
 * next call starts afresh. Flags of connections given up go to a process-wide table, which lane()
 * consults before it makes another one.
 */
#include "DataSource.h"

#include "CommandCall.h"
#include "Connection.h"
#include "ConnectionLane.h"
#include "DatabaseFailure.h"
#include "ThreadPark.h"
#include "Transaction.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

const QString MaybeWritten = QStringLiteral("資料可能已經寫入；重新查詢並匯入即可得知");

using Running = std::shared_ptr<const std::atomic<bool>>;

// The connections given up and still held by their drivers, by connection setting, for the
// whole process: every DataSource of one setting shares its cap.
struct GivenUpConnections
{
    std::mutex mutex;
    std::map<QString, std::vector<Running>> bySetting;

    static GivenUpConnections& shared()
    {
        static auto* connections = new GivenUpConnections; // used by threads outliving main()
        return *connections;
    }

    // Entries whose flag has turned false are removed here and nowhere else, so the count is right
    // only at the moment of asking. A setting not seen before gets an empty list and counts 0.
    int stillRunning(const QString& setting)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto& running = bySetting[setting];
        running.erase(std::remove_if(running.begin(), running.end(),
                                     [](const Running& r) { return !r->load(); }),
                      running.end());
        return static_cast<int>(running.size());
    }

    void add(const QString& setting, Running running)
    {
        std::lock_guard<std::mutex> lock(mutex);
        bySetting[setting].push_back(std::move(running));
    }
};

} // namespace

DataSource::DataSource(QString name, QString connectionSetting, PasswordSource password,
                       WaitBounds bounds, WaitIndicator* indicator, bool readOnly)
    : DataSource(DataSourceName{name, name}, std::move(connectionSetting), std::move(password),
                 bounds, indicator, readOnly)
{
}

DataSource::DataSource(const DataSourceName& name, QString connectionSetting,
                       PasswordSource password, WaitBounds bounds, WaitIndicator* indicator,
                       bool readOnly)
    : Session(name.name), m_config{name.shown, std::move(connectionSetting), std::move(password),
                                   bounds, nullptr},
      m_indicator(indicator)
{
    m_config.readOnly = readOnly;
}

DataSource::~DataSource() = default;

int DataSource::givenUpStillRunning()
{
    return GivenUpConnections::shared().stillRunning(m_config.setting);
}

ConnectionLane& DataSource::lane()
{
    // The cap is checked only when a lane has to be made: with two connections of this setting
    // still running, a source without a lane throws here, while one that already holds a lane goes
    // on using it.
    if (!m_lane) {
        if (givenUpStillRunning() >= MaxGivenUp)
            throw TooManyGivenUp(QStringLiteral("%1：已有 %2 個連線在等候資料庫回應；"
                                                "若一直如此，重新啟動本程式即可清除")
                                     .arg(m_config.name)
                                     .arg(MaxGivenUp));
        m_config.loggingIn = std::make_shared<std::atomic<bool>>(false); // this lane's own
        m_lane = std::make_unique<ConnectionLane>(m_config, ThreadPark::shared(), m_indicator);
    }
    return *m_lane;
}

// Runs `work` on the connection; a connection that had to be given up is dropped, so that
// the next statement starts on a fresh one.
void DataSource::run(std::function<void(Connection&, CallProgress&)> work)
{
    // On the command's thread the work runs in place, since the caller is already waiting for that
    // thread as a whole. The lane is not dropped on this path; runOnOneThread() does that through
    // unanswered() once its wait is over. A call from another thread takes the ordinary way below.
    if (m_command && m_command->onCommandThread()) {
        lane().runHere(std::move(work), *m_command, this);
        return;
    }
    try {
        lane().run(std::move(work));
    } catch (...) {
        dropGivenUpLane();
        throw;
    }
}

template <class R> R DataSource::call(std::function<R(Connection&, CallProgress&)> work)
{
    // The result is shared with the closure because run() can throw while the driver is still
    // busy: work that finishes late then writes into memory it still owns, not into a stack frame
    // that is gone. R has to be default-constructible.
    auto result = std::make_shared<R>();
    run([work = std::move(work), result](Connection& c, CallProgress& p) { *result = work(c, p); });
    return std::move(*result);
}

bool DataSource::isConnected()
{
    // The lane is tested first because call() would make one, and asking for the state must not
    // open anything.
    return m_lane && call<bool>([](Connection& c, CallProgress&) { return c.isConnected(); });
}

ResultRows DataSource::runSelect(const Statement& statement, const Parameters& parameters)
{
    // Statement and parameters are captured by value, as the closure may outlive this call when
    // the wait is given up.
    return call<ResultRows>([statement, parameters](Connection& c, CallProgress& progress) {
        return c.select(statement, parameters, progress);
    });
}

void DataSource::runExecute(const Statement& statement, const Parameters& parameters)
{
    run([statement, parameters](Connection& c, CallProgress& progress) {
        c.execute(statement, parameters, progress);
    });
}

void DataSource::refuseIfReadOnly(const QString& what) const
{
    if (m_config.readOnly)
        throw Failure(QStringLiteral("%1：唯讀的資料來源不接受 %2").arg(m_config.name, what));
}

bool DataSource::atomically(std::function<bool(Session&)> pair,
                            std::function<bool(Session&)> readBack)
{
    refuseIfReadOnly(QStringLiteral("atomically"));
    close();
    const QString name = this->name();
    const int seconds = m_config.bounds.statementSeconds;
    // Whether the last run of the pair ran to its end having written nothing: what follows
    // it is only the rollback, whose answer cannot change that finding. A run again (after a
    // serialization failure) finds afresh.
    auto foundNothingToWrite = std::make_shared<std::atomic<bool>>(false);
    // Clearing the flag before the pair runs matters for repeats: if run one returns false and its
    // rollback meets a conflict, and run two then throws halfway, the flag is false again and the
    // failure is thrown on instead of being reported as "nothing written".
    auto checked = [pair, foundNothingToWrite](Session& session) {
        *foundNothingToWrite = false;
        const bool wrote = pair(session);
        *foundNothingToWrite = !wrote;
        return wrote;
    };
    try {
        return call<bool>([checked, name, seconds](Connection& c, CallProgress& progress) {
            return RunTransaction(c, progress, name, seconds, checked);
        });
    } catch (const Failure&) {
        // The flag is read only after the call has failed; it is atomic and shared because the
        // pair's thread may still be running then.
        return settle(std::current_exception(), *foundNothingToWrite, readBack);
    }
}

// Rethrows the stored exception to sort it by type. The in-doubt handler has to stand before the
// general one, or a lost commit would be treated like an ordinary failure and never read back.
bool DataSource::settle(std::exception_ptr error, bool wroteNothing,
                        const std::function<bool(Session&)>& readBack)
{
    const QString name = this->name();
    try {
        std::rethrow_exception(error);
    } catch (const InDoubtFailure& failure) {
        // A commit given up while its driver still runs may yet land: "not there" is then
        // not final.
        const bool stillRunning = !m_lane;
        bool there = false;
        try {
            // This makes a new lane when none is held, so whether the old one was given up has to
            // be noted before this point.
            there = call<bool>([readBack, name](Connection& c, CallProgress& progress) {
                ConnectionSession session(name, c, progress);
                return readBack(session);
            });
        } catch (const Failure& readBackFailure) {
            throw DatabaseFailure(failure.message() + QLatin1Char('\n') +
                                  readBackFailure.message() + QLatin1Char('\n') + MaybeWritten);
        }
        if (there)
            return true;
        if (stillRunning)
            throw DatabaseFailure(failure.message() + QLatin1Char('\n') + MaybeWritten);
        // Rethrows the in-doubt failure with its own type: the connection was not given up, so the
        // row's absence is taken as final.
        throw;
    } catch (const Failure&) {
        if (wroteNothing)
            return false; // the rollback did not answer: its connection is closed or given up
        throw;
    }
}

// Lets the lane turn an unanswered outcome into its exception and hands that back as a value, so
// that runOnOneThread() can finish clearing its sources. Null means that the lane raised nothing.
// It needs an existing lane, which run() made when the source's statement started.
std::exception_ptr DataSource::unanswered(const CallOutcome& outcome)
{
    try {
        m_lane->conclude(outcome);
    } catch (...) {
        dropGivenUpLane();
        return std::current_exception();
    }
    return nullptr;
}

void DataSource::dropGivenUpLane()
{
    // The running flag is taken from the lane before the reset destroys it. After an ordinary
    // failure the lane has not been given up and stays for the next statement.
    if (m_lane && m_lane->givenUp()) {
        GivenUpConnections::shared().add(m_config.setting, m_lane->running());
        m_lane.reset();
    }
}

// `sources` must hold at least one non-null entry: the first supplies the shown name, the
// statement bound and the indicator for the whole wait. Each source points at the same local call
// while the command runs, which is how run() recognises the command's thread.
CommandEnd DataSource::runOnOneThread(const std::vector<DataSource*>& sources,
                                      std::function<void()> command)
{
    DataSource& first = *sources.front();
    CommandCall call(ThreadPark::shared(),
                     {first.shownName(), first.m_config.bounds.statementSeconds});
    for (DataSource* source : sources)
        source->m_command = &call;
    CommandCall::End end;
    bool ran = true;
    try {
        end = call.run(std::move(command), first.m_indicator);
    } catch (const std::exception&) {
        ran = false; // no thread for it: the caller's statements are handed off on their own
    }
    CommandEnd result;
    result.answered = ran && end.outcome.kind == CallOutcome::Answered;
    result.failure = end.outcome.error;
    for (DataSource* source : sources) {
        // Cleared before the return because the pointer refers to a local object, and before
        // unanswered() so that the source is back to running on its own.
        source->m_command = nullptr;
        if (source == end.unanswered) {
            result.unanswered = source;
            result.unansweredFailure = source->unanswered(end.outcome);
        }
    }
    return result;
}

void DataSource::inspect(std::function<void(Link&)> use)
{
    // Refused for a read-only source because `use` receives the link itself and could prepare a
    // writing statement on it.
    refuseIfReadOnly(QStringLiteral("inspect"));
    run([use = std::move(use)](Connection& c, CallProgress& progress) {
        c.inspect(use, progress);
    });
}

QString DataSource::driverDescription()
{
    return call<QString>(
        [](Connection& c, CallProgress& progress) { return c.driverDescription(progress); });
}
