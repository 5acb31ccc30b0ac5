#pragma once

#include "ConnectionSettings.h"
#include "CredentialStore.h"
#include "DataSource.h"

/// The station's three data sources, named as the window knows them, each given its
/// connection setting and the settings' wait bounds; nothing connects until a statement
/// runs. The ERP's password is read from the credential store at login, and only for an
/// ODBC connection string; when the store does not answer or holds none, the ERP string is
/// used as written.
struct DataSources
{
    /// `indicator` (may be nullptr) is told of every wait on the application's main thread.
    explicit DataSources(const ConnectionSettings& settings,
                         const CredentialStore& store = CredentialStore(),
                         WaitIndicator* indicator = nullptr);

    /// Throws SettingsFailure when a settings file could not be used (see
    /// ConnectionSettings::problem), so that every command that would reach a database ends
    /// with that message instead of running on values the file did not give.
    void checkSettings() const;

    DataSource ADOQuery1; // ERP: MOCTA
    DataSource ADOQuery2; // print queue: 列印
    DataSource ADOQuery3; // product master: MAIN

private:
    QString m_settingsProblem;
};
