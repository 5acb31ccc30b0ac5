#include "CredentialStore.h"

#include "ConnectionThread.h"
#include "DatabaseFailure.h"

#include <QThread>
#include <memory>
#include <qt6keychain/keychain.h>

const QString CredentialStore::ErpPasswordKey = QStringLiteral("ADOQuery1.Password");

namespace {

// The store's jobs all run on one thread of their own, which lives as long as the process:
// the keychain library queues its jobs on the thread that used it first.
QObject* storeThreadContext()
{
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("credential store"));
        thread->start();
        auto* object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return context;
}

[[noreturn]] void fail(const QKeychain::Job& job)
{
    throw CredentialStoreFailure(
        QStringLiteral("The credential store did not answer: %1").arg(job.errorString()));
}

// Runs the job that `make` creates on the store's thread and lets `take` read its outcome
// there; waits AnswerSeconds at most. A job that does not answer in time deletes itself
// whenever it ends.
template <class Job>
void run(std::function<Job*()> make, std::function<void(const Job&)> take)
{
    const bool answered = callOnThread(
        storeThreadContext(),
        [make = std::move(make), take = std::move(take)](CallDone done) {
            Job* job = make();
            job->setAutoDelete(true);
            QObject::connect(job, &QKeychain::Job::finished, [job, take, done] {
                try {
                    take(*job);
                    done(nullptr);
                } catch (...) {
                    done(std::current_exception());
                }
            });
            job->start();
        },
        CredentialStore::AnswerSeconds);
    if (!answered)
        throw CredentialStoreFailure(
            QStringLiteral("The credential store did not answer within %1 s")
                .arg(CredentialStore::AnswerSeconds));
}

} // namespace

CredentialStore::CredentialStore(QString service) : m_service(std::move(service)) {}

std::optional<QString> CredentialStore::read(const QString& key) const
{
    auto password = std::make_shared<std::optional<QString>>();
    run<QKeychain::ReadPasswordJob>(
        [service = m_service, key] {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            return job;
        },
        [password](const QKeychain::ReadPasswordJob& job) {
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
        [service = m_service, key] {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(key);
            return job;
        },
        [](const QKeychain::DeletePasswordJob& job) {
            if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
                fail(job);
        });
}
