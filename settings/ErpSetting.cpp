/*
 * Takes an ERP connection string apart into server, password and remainder for editing, and puts
 * it together again for storing; an SQLite setting goes through both ways without its keys being
 * looked at.
 */
#include "ErpSetting.h"

#include "ConnectionString.h"
#include "DriverPassword.h"
#include "OdbcString.h"

namespace {

const QLatin1String ServerKey("Server");
const QLatin1String PortKey("Port");

} // namespace

bool ErpSetting::isSqlite(const QString& rest)
{
    return ConnectionTarget::parse(rest.trimmed()).kind == ConnectionTarget::Kind::Sqlite;
}

ErpSetting ErpSetting::split(const QString& setting)
{
    ErpSetting erp;
    if (isSqlite(setting)) {
        erp.rest = setting;
        return erp;
    }
    OdbcString odbc = OdbcString::parse(setting);
    const ServerAddress address = serverAddress(odbc);
    erp.host = address.host;
    erp.port = address.port;
    odbc.remove(ServerKey);
    odbc.remove(PortKey);
    // Password keys are all removed, but the first one found supplies the password: with two
    // present, the one earlier in PasswordKeys() wins.
    for (const QString& key : PasswordKeys()) {
        if (const auto password = odbc.value(key)) {
            if (!erp.password)
                erp.password = *password;
            odbc.remove(key);
        }
    }
    erp.rest = odbc.toString();
    return erp;
}

QString ErpSetting::join() const
{
    if (isSqlite(rest))
        return rest.trimmed();
    OdbcString odbc = OdbcString::parse(rest);
    // The rest may have been retyped since split(), so password keys are stripped here again.
    for (const QString& key : PasswordKeys())
        odbc.remove(key);
    if (host.trimmed().isEmpty()) {
        odbc.remove(ServerKey);
        odbc.remove(PortKey);
    } else {
        setServerAddress(odbc, {host, port});
    }
    return odbc.toString();
}
