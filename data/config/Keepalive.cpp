#include "Keepalive.h"

#include "ConnectionString.h"
#include "OdbcString.h"

const QString KeepaliveTime = QStringLiteral("20");
const QString KeepaliveInterval = QStringLiteral("4");
const QString KeepaliveLibpqOptions = QStringLiteral("keepalives_count=10 tcp_user_timeout=60000");

namespace {

bool namesKeepalive(const OdbcString& odbc)
{
    for (const char* key : {"KeepaliveTime", "D1", "KeepaliveInterval", "D2", "Pqopt", "D5"}) {
        if (odbc.contains(QLatin1String(key)))
            return true;
    }
    return false;
}

} // namespace

QString withKeepalive(const QString& odbcConnectionString)
{
    OdbcString odbc = OdbcString::parse(odbcConnectionString);
    if (!namesPsqlOdbc(odbcConnectionString) || namesKeepalive(odbc))
        return odbcConnectionString;
    odbc.set(QStringLiteral("KeepaliveTime"), KeepaliveTime);
    odbc.set(QStringLiteral("KeepaliveInterval"), KeepaliveInterval);
    // In braces, as the driver's documentation writes libpq's options in a string.
    QString joined = odbc.toString();
    joined += QStringLiteral(";Pqopt={%1}").arg(KeepaliveLibpqOptions);
    return joined;
}
