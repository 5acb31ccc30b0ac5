/*
 * Builds the three sources from one settings object with the same bounds and indicator, and stores
 * a settings problem as text so that construction goes on and checkSettings() can throw it later.
 */
#include "DataSources.h"

#include "ConnectionString.h"

// The password closure holds its own copy of the store, since the argument may be a default
// temporary that is gone by login.
DataSources::DataSources(const ConnectionSettings& settings, const CredentialStore& store,
                         WaitIndicator* indicator)
    : ADOQuery1(
          StationSources::Erp(), settings.dataSourceSetting(ConnectionSettings::ErpKey),
          [store]() { return store.read(CredentialStore::ErpPasswordKey); }, settings.bounds(),
          indicator),
      ADOQuery2(StationSources::PrintQueue(),
                settings.dataSourceSetting(ConnectionSettings::PrintQueueKey), {},
                settings.bounds(), indicator),
      ADOQuery3(StationSources::ProductMaster(),
                settings.dataSourceSetting(ConnectionSettings::ProductMasterKey), {},
                settings.bounds(), indicator),
      m_settingsProblem(settings.problem())
{
}

void DataSources::checkSettings() const
{
    if (!m_settingsProblem.isEmpty())
        throw SettingsFailure(m_settingsProblem);
}
