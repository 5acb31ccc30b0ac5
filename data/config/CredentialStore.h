#pragma once

#include <QString>

class WaitIndicator;
#include <optional>

/// Passwords in the platform's credential store (Secret Service on Linux through QtKeychain,
/// Credential Manager on Windows: CredentialStoreWindows.cpp), under the service "labelimport".
/// The store's jobs run on a parked thread of their own (ThreadPark::eventContext); each call
/// waits for the answer as a database call waits (BoundedCall: AnswerSeconds and the grace;
/// on the application's main thread its events flow meanwhile and `indicator` holds back
/// input). Callable from any thread. Requires a Qt application object.
class CredentialStore
{
public:
    /// The key under which the ERP login's password is kept.
    static const QString ErpPasswordKey; // "ADOQuery1.Password"
    /// How long a call waits for the store before it fails.
    static constexpr int AnswerSeconds = 15;

    explicit CredentialStore(QString service = QStringLiteral("labelimport"),
                             WaitIndicator* indicator = nullptr);

    /// The same store, its waits shown by `indicator`.
    CredentialStore shownBy(WaitIndicator* indicator) const;

    /// The stored password, or nothing when none is stored under `key`.
    /// Throws CredentialStoreFailure when the store does not answer (in time).
    std::optional<QString> read(const QString& key) const;
    /// Throws CredentialStoreFailure when the store does not answer or refuses.
    void write(const QString& key, const QString& password) const;
    /// Removing a key that holds nothing is no failure.
    void remove(const QString& key) const;

private:
    QString m_service;
    // Not read on Windows, whose Credential Manager answers at once.
    [[maybe_unused]] WaitIndicator* m_indicator;
};
