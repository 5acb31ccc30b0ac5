#pragma once

#include <QString>
#include <optional>

/// Passwords in the platform's credential store (Secret Service on Linux through QtKeychain,
/// Credential Manager on Windows: CredentialStoreWindows.cpp), under the service "labelimport".
/// The store's jobs run on a thread of their own; each call waits for the answer,
/// AnswerSeconds at most, as a database call waits (see ConnectionThread: the main thread's
/// events flow meanwhile, and its WaitIndicator holds back input). Callable from any
/// thread. Requires a Qt application object.
class CredentialStore
{
public:
    /// The key under which the ERP login's password is kept.
    static const QString ErpPasswordKey; // "ADOQuery1.Password"
    /// How long a call waits for the store before it fails.
    static constexpr int AnswerSeconds = 15;

    explicit CredentialStore(QString service = QStringLiteral("labelimport"));

    /// The stored password, or nothing when none is stored under `key`.
    /// Throws CredentialStoreFailure when the store does not answer (in time).
    std::optional<QString> read(const QString& key) const;
    /// Throws CredentialStoreFailure when the store does not answer or refuses.
    void write(const QString& key, const QString& password) const;
    /// Removing a key that holds nothing is no failure.
    void remove(const QString& key) const;

private:
    QString m_service;
};
