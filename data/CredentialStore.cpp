#include "CredentialStore.h"

#include "DatabaseFailure.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

const QString CredentialStore::ErpPasswordKey = QStringLiteral("ADOQuery1.Password");

namespace {

// Runs a keychain job to its end without letting the user start anything meanwhile.
void runToEnd(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

[[noreturn]] void fail(const QKeychain::Job& job)
{
    throw CredentialStoreFailure(
        QStringLiteral("The credential store did not answer: %1").arg(job.errorString()));
}

} // namespace

CredentialStore::CredentialStore(QString service) : m_service(std::move(service)) {}

std::optional<QString> CredentialStore::read(const QString& key) const
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    runToEnd(job);
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job.error() != QKeychain::NoError)
        fail(job);
    return job.textData();
}

void CredentialStore::write(const QString& key, const QString& password) const
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(password);
    runToEnd(job);
    if (job.error() != QKeychain::NoError)
        fail(job);
}

void CredentialStore::remove(const QString& key) const
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    runToEnd(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        fail(job);
}
