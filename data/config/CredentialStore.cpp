/*
 * Turns each read, write and removal into one QtKeychain job that runs on the ThreadPark's event
 * thread while the caller waits. The three operations share run(): they hand it one callback that
 * builds the job and one that judges its outcome. An exception raised on that thread travels back
 * through the BoundedCall and is rethrown to the caller, so a failure looks the same as one raised
 * locally.
 */
#include "CredentialStore.h"

#include "BoundedCall.h"
#include "DatabaseFailure.h"
#include "ThreadPark.h"

#include <memory>
#include <qt6keychain/keychain.h>

const QString CredentialStore::ErpPasswordKey = QStringLiteral("ADOQuery1.Password");

namespace {

[[noreturn]] void fail(const QKeychain::Job& job)
{
    throw CredentialStoreFailure(QStringLiteral("密碼儲存區沒有回應：%1").arg(job.errorString()));
}

// Runs the job that `make` creates on the store's thread and lets `take` read its outcome
// there; waits AnswerSeconds and the grace at most. A job that does not answer in time
// deletes itself whenever it ends.
template <class Job>
void run(WaitIndicator* indicator, std::function<Job*()> make, std::function<void(const Job&)> take)
{
    ThreadPark& park = ThreadPark::shared();
    const QString what = QStringLiteral("密碼儲存區");
    BoundedCall call(what, CredentialStore::AnswerSeconds, park);
    auto finish = call.finisher();
    // The job holds the park busy until it has answered and gone, however late.
    auto done = [finish, held = park.hold()](std::exception_ptr error) { finish(error); };
    // The lambda captures everything by value: after a timeout this function has already thrown,
    // yet the queued work may still run.
    QMetaObject::invokeMethod(
        park.eventContext(),
        [make = std::move(make), take = std::move(take), done] {
            try {
                Job* job = make();
                job->setAutoDelete(true);
                // Connected before start(), so that the job cannot finish unheard.
                QObject::connect(job, &QKeychain::Job::finished, [job, take, done] {
                    // An exception must not leave a slot and enter Qt's event loop, so it is
                    // caught here and passed on as the call's error.
                    try {
                        take(*job);
                        done(nullptr);
                    } catch (...) {
                        done(std::current_exception());
                    }
                });
                job->start();
            } catch (...) {
                // Covers a failure to build or start the job, where no finished signal would come
                // and the caller would otherwise wait out the whole time.
                done(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    const CallOutcome outcome = call.wait(indicator, what);
    if (outcome.kind == CallOutcome::Answered) {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        return;
    }
    // No answer came in time; the job's later outcome no longer reaches this caller.
    throw CredentialStoreFailure(
        QStringLiteral("密碼儲存區在 %1 秒內沒有回應").arg(CredentialStore::AnswerSeconds));
}

} // namespace

CredentialStore::CredentialStore(QString service, WaitIndicator* indicator)
    : m_service(std::move(service)), m_indicator(indicator)
{
}

CredentialStore CredentialStore::shownBy(WaitIndicator* indicator) const
{
    return CredentialStore(m_service, indicator);
}

std::optional<QString> CredentialStore::read(const QString& key) const
{
    // Shared with the callback, because a late job may still write the password after read() has
    // thrown and its locals are gone.
    auto password = std::make_shared<std::optional<QString>>();
    run<QKeychain::ReadPasswordJob>(
        m_indicator,
        [service = m_service, key] {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            return job;
        },
        [password](const QKeychain::ReadPasswordJob& job) {
            // A missing entry leaves the optional empty, while a stored empty password comes back
            // as an optional holding an empty string.
            if (job.error() == QKeychain::EntryNotFound)
                return;
            if (job.error() != QKeychain::NoError)
                fail(job);
            *password = job.textData();
        });
    return *password;
}

void CredentialStore::write(const QString& key, const QString& password) const
{
    run<QKeychain::WritePasswordJob>(
        m_indicator,
        [service = m_service, key, password] {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(key);
            job->setTextData(password);
            return job;
        },
        [](const QKeychain::WritePasswordJob& job) {
            if (job.error() != QKeychain::NoError)
                fail(job);
        });
}

void CredentialStore::remove(const QString& key) const
{
    run<QKeychain::DeletePasswordJob>(
        m_indicator,
        [service = m_service, key] {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(key);
            return job;
        },
        [](const QKeychain::DeletePasswordJob& job) {
            // A missing entry counts as success, so removing the same key twice does not throw.
            if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
                fail(job);
        });
}
