// CredentialStore on Windows: generic credentials of the Windows Credential Manager, one per
// service and key, under the target name "<service>/<key>" (for the ERP password
// "labelimport/ADOQuery1.Password"). The password is kept as UTF-16, as the Credential
// Manager's own dialogs keep generic passwords. Calls return at once; no event loop is run.

#include "CredentialStore.h"
#include "DatabaseFailure.h"

#include <qt_windows.h>
#include <wincred.h>

const QString CredentialStore::ErpPasswordKey = QStringLiteral("ADOQuery1.Password");

namespace {

std::wstring targetName(const QString& service, const QString& key)
{
    return (service + QLatin1Char('/') + key).toStdWString();
}

// A credential that another process removes while this one reads or removes it is gone: Wine's
// Credential Manager then answers ERROR_KEY_DELETED where Windows answers ERROR_NOT_FOUND.
bool gone(DWORD error)
{
    return error == ERROR_NOT_FOUND || error == ERROR_KEY_DELETED;
}

// The system's words for the last error of a Credential Manager call.
[[noreturn]] void fail(DWORD error)
{
    throw CredentialStoreFailure(
        QStringLiteral("密碼儲存區沒有回應：%1").arg(qt_error_string(int(error))));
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
    const std::wstring target = targetName(m_service, key);
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD error = GetLastError();
        if (gone(error))
            return std::nullopt;
        fail(error);
    }
    const QString password =
        QString::fromWCharArray(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                                int(credential->CredentialBlobSize / sizeof(wchar_t)));
    CredFree(credential);
    return password;
}

void CredentialStore::write(const QString& key, const QString& password) const
{
    std::wstring target = targetName(m_service, key);
    std::wstring user = key.toStdWString();
    std::wstring blob = password.toStdWString();
    CREDENTIALW credential = {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = DWORD(blob.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0))
        fail(GetLastError());
}

void CredentialStore::remove(const QString& key) const
{
    // Read first: a key holds nothing only when a store that answers says so.
    if (!read(key))
        return;
    const std::wstring target = targetName(m_service, key);
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
        const DWORD error = GetLastError();
        if (!gone(error))
            fail(error);
    }
}
