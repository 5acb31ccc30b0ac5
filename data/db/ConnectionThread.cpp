#include "ConnectionThread.h"

#include "Connection.h"
#include "DatabaseFailure.h"
#include "ThreadPark.h"

#include <condition_variable>
#include <deque>
#include <mutex>

/// The calls handed to one connection thread, under `mutex`.
struct ConnectionThread::Queue
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<Work, BoundedCall>> calls;
    bool stop = false;
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);
};

const QString DatabaseWaited = QStringLiteral("資料庫");

namespace {

// Tells the thread's owner that the connection is closed, on every way out of serve().
struct NotRunningAtEnd
{
    const std::shared_ptr<ConnectionThread::Queue>& queue;
    ~NotRunningAtEnd()
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->running->store(false);
        queue->changed.notify_all();
    }
};

void serve(const std::shared_ptr<ConnectionThread::Queue>& queue, const ConnectionConfig& config)
{
    NotRunningAtEnd notRunning{queue};
    {
        Connection connection(config);
        for (;;) {
            std::unique_lock<std::mutex> lock(queue->mutex);
            queue->changed.wait(lock, [&] { return queue->stop || !queue->calls.empty(); });
            if (queue->calls.empty())
                break;
            auto [work, call] = std::move(queue->calls.front());
            queue->calls.pop_front();
            lock.unlock();

            CallProgress progress = call.progress();
            std::exception_ptr error;
            try {
                work(connection, progress);
            } catch (...) {
                error = std::current_exception();
            }
            // A cancel left running by a step that failed on its way ends before anything
            // it may use is freed; what the work holds goes before its caller hears of it.
            progress.clearCanceller();
            work = nullptr;
            call.finisher()(error);
        }
    }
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

ConnectionThread::ConnectionThread(const ConnectionConfig& config, ThreadPark& park,
                                   WaitIndicator* indicator)
    : m_name(config.name), m_statementSeconds(config.bounds.statementSeconds), m_park(park),
      m_indicator(indicator), m_queue(std::make_shared<Queue>())
{
    try {
        park.run([queue = m_queue, config] { serve(queue, config); });
    } catch (const std::exception& failure) {
        m_queue->running->store(false);
        throw DatabaseFailure(QStringLiteral("%1：無法啟動連線的執行緒（%2）")
                                  .arg(m_name, QString::fromLocal8Bit(failure.what())));
    }
}

ConnectionThread::~ConnectionThread()
{
    std::unique_lock<std::mutex> lock(m_queue->mutex);
    m_queue->stop = true;
    m_queue->changed.notify_all();
    if (!m_givenUp)
        m_queue->changed.wait_for(lock, std::chrono::milliseconds(CancelGraceMilliseconds),
                                  [&] { return !m_queue->running->load(); });
}

std::shared_ptr<const std::atomic<bool>> ConnectionThread::running() const
{
    return m_queue->running;
}

void ConnectionThread::run(Work work)
{
    BoundedCall call(DatabaseWaited, m_statementSeconds, m_park);
    {
        std::lock_guard<std::mutex> lock(m_queue->mutex);
        m_queue->calls.emplace_back(std::move(work), call);
    }
    // Told after the unlock: woken with the mutex still held, the thread would only sleep
    // again until it is free, a second wake-up for every call.
    m_queue->changed.notify_all();
    const CallOutcome outcome = call.wait(m_indicator);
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
    case CallOutcome::GivenUp:
        m_givenUp = true;
        if (outcome.inDoubt)
            throw InDoubtFailure(noAnswer);
        throw DatabaseFailure(noAnswer);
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
