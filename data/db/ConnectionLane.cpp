#include "ConnectionLane.h"

#include "CommandCall.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "DatabaseFailure.h"
#include "LoginFailure.h"
#include "ThreadPark.h"

#include <condition_variable>
#include <mutex>

/// What a lane's calls share with the lane, under `mutex`. One call or the close is under way
/// at a time (`busy`); the connection is used by nothing else meanwhile.
struct ConnectionLane::Shared
{
    explicit Shared(const ConnectionConfig& c) : config(c) {}

    const ConnectionConfig config;
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<Connection> connection; // made by the first call
    bool busy = false;
    bool closing = false; // the lane is gone: the call under way closes the connection
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);
};

const QString DatabaseWaited = QStringLiteral("資料庫");

namespace {

// `noAnswer`, and above it, for a login that its driver held past the bound (no words of
// the driver's), the line that says what that means (see LoginFailure.h).
QString withLoginLine(const ConnectionConfig& config, const QString& waitingFor,
                      const QString& noAnswer)
{
    const ConnectionTarget target = ConnectionTarget::parse(config.setting);
    if (waitingFor != DatabaseWaited || !config.loggingIn || !config.loggingIn->load() ||
        target.kind != ConnectionTarget::Kind::Odbc)
        return noAnswer;
    return LoginProblemLine(LoginProblem::Unreachable, config.name, target.target,
                            bool(config.password)) +
           QLatin1Char('\n') + noAnswer;
}

using Shared = ConnectionLane::Shared;

void closeConnection(Shared& shared)
{
    shared.connection.reset();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.running->store(false);
    shared.changed.notify_all();
}

// Runs the work and returns its failure, if any.
std::exception_ptr serve(const std::shared_ptr<Shared>& shared, ConnectionLane::Work& work,
                         CallProgress& progress)
{
    std::exception_ptr error;
    try {
        if (!shared->connection)
            shared->connection = std::make_unique<Connection>(shared->config);
        work(*shared->connection, progress);
    } catch (...) {
        error = std::current_exception();
    }
    // A cancel left running by a step that failed on its way ends before anything it may
    // use is freed; what the work holds goes before its caller hears of it, and the lane is
    // free for the next call before that.
    progress.clearCanceller();
    work = nullptr;
    bool closeNow;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->busy = false;
        closeNow = shared->closing; // given up, and the lane is gone
    }
    if (closeNow)
        closeConnection(*shared);
    return error;
}

// The driver's words, and the station's line naming the bound that passed while the driver
// was at it.
QString withBoundLine(const QString& words, const QString& noAnswer)
{
    return words.isEmpty() || words.contains(noAnswer) ? noAnswer
                                                       : words + QLatin1Char('\n') + noAnswer;
}

} // namespace

QString NoAnswerMessage(const QString& name, const QString& what, int seconds)
{
    return QStringLiteral("%1：%2在 %3 秒內沒有回應").arg(name, what).arg(seconds);
}

ConnectionLane::ConnectionLane(const ConnectionConfig& config, ThreadPark& park,
                               WaitIndicator* indicator)
    : m_name(config.name), m_statementSeconds(config.bounds.statementSeconds), m_park(park),
      m_indicator(indicator), m_shared(std::make_shared<Shared>(config))
{
}

ConnectionLane::~ConnectionLane()
{
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->closing = true;
    if (!m_shared->busy) {
        if (!m_shared->connection) {
            m_shared->running->store(false);
            return;
        }
        m_shared->busy = true;
        lock.unlock();
        try {
            m_park.run([shared = m_shared] { closeConnection(*shared); });
        } catch (...) {
            closeConnection(*m_shared); // no thread to close it on: closed here
        }
        lock.lock();
    }
    if (!m_givenUp)
        m_shared->changed.wait_for(lock, std::chrono::milliseconds(CancelGraceMilliseconds),
                                   [&] { return !m_shared->running->load(); });
}

std::shared_ptr<const std::atomic<bool>> ConnectionLane::running() const
{
    return m_shared->running;
}

void ConnectionLane::run(Work work)
{
    if (m_givenUp) // its last call may still be using the connection
        throw DatabaseFailure(NoAnswerMessage(m_name, DatabaseWaited, m_statementSeconds));
    BoundedCall call(DatabaseWaited, m_statementSeconds, m_park);
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->busy = true;
    }
    try {
        m_park.run([shared = m_shared, work = std::move(work), call]() mutable {
            CallProgress progress = call.progress();
            call.finisher()(serve(shared, work, progress));
        });
    } catch (const std::exception& failure) {
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            m_shared->busy = false;
        }
        throw DatabaseFailure(QStringLiteral("%1：無法啟動連線的執行緒（%2）")
                                  .arg(m_name, QString::fromLocal8Bit(failure.what())));
    }
    conclude(call.wait(m_indicator, m_name));
}

void ConnectionLane::runHere(Work work, CommandCall& command, const void* whose)
{
    if (m_givenUp)
        throw DatabaseFailure(NoAnswerMessage(m_name, DatabaseWaited, m_statementSeconds));
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->busy = true;
    }
    conclude(command.unit(whose, {m_name, m_statementSeconds}, DatabaseWaited,
                          [shared = m_shared, &work](CallProgress& progress) {
                              if (std::exception_ptr error = serve(shared, work, progress))
                                  std::rethrow_exception(error);
                          }));
}

void ConnectionLane::conclude(const CallOutcome& outcome)
{
    if (outcome.kind == CallOutcome::Answered && !outcome.error)
        return;
    const QString noAnswer = NoAnswerMessage(m_name, outcome.waitingFor, outcome.boundSeconds);
    switch (outcome.kind) {
    case CallOutcome::Answered:
        try {
            std::rethrow_exception(outcome.error);
        } catch (const BoundPassed&) {
            throw DatabaseFailure(noAnswer);
        } catch (const InDoubtFailure& failure) {
            if (!outcome.boundPassed)
                throw;
            throw InDoubtFailure(withBoundLine(failure.message(), noAnswer));
        } catch (const SerializationFailure&) {
            throw;
        } catch (const DatabaseFailure& failure) {
            if (!outcome.boundPassed)
                throw;
            throw DatabaseFailure(withBoundLine(failure.message(), noAnswer));
        }
    case CallOutcome::GivenUp: {
        m_givenUp = true;
        const QString message = withLoginLine(m_shared->config, outcome.waitingFor, noAnswer);
        if (outcome.inDoubt)
            throw InDoubtFailure(message);
        throw DatabaseFailure(message);
    }
    case CallOutcome::Interrupted: {
        m_givenUp = true;
        const QString interrupted =
            QStringLiteral("%1：等候%2時被中斷").arg(m_name, outcome.waitingFor);
        if (outcome.inDoubt)
            throw InDoubtFailure(interrupted);
        throw DatabaseFailure(interrupted);
    }
    }
}
