/*
 * Builds the three data sources from the settings without connecting them; a settings problem is
 * kept and thrown only by checkSettings().
 */
#include "DataSources.h"

#include "ConnectionString.h"

// The password lambda holds its own copy of the store, so it can run later without the caller's
// object.
DataSources::DataSources(const ConnectionSettings& settings, const CredentialStore& store)
    : ADOQuery1(
          QStringLiteral("ADOQuery1"), settings.connectionString(ConnectionSettings::ErpKey),
          [store]() { return store.read(CredentialStore::ErpPasswordKey); }, settings.bounds()),
      ADOQuery2(QStringLiteral("ADOQuery2"),
                settings.connectionString(ConnectionSettings::PrintQueueKey), {},
                settings.bounds()),
      ADOQuery3(QStringLiteral("ADOQuery3"),
                settings.connectionString(ConnectionSettings::ProductMasterKey), {},
                settings.bounds()),
      m_settingsProblem(settings.problem())
{
}

void DataSources::checkSettings() const
{
    if (!m_settingsProblem.isEmpty())
        throw SettingsFailure(m_settingsProblem);
}
