/*
 * Tells SQLite settings from ODBC ones and adjusts ODBC strings before they reach the driver. The
 * functions keep no state and return new strings, so Connection::connect() can chain them, with
 * qtOdbcDatabaseName() as the last step.
 */
#include "ConnectionString.h"

#include "OdbcString.h"

namespace {

const QLatin1String SqlitePrefix("sqlite:");

} // namespace

ConnectionTarget ConnectionTarget::parse(const QString& setting)
{
    // The prefix matches in any case, and the rest is the path: "SQLite:/tmp/a.db" gives
    // "/tmp/a.db". Everything else, even an empty setting, counts as ODBC.
    if (setting.startsWith(SqlitePrefix, Qt::CaseInsensitive))
        return {Kind::Sqlite, setting.mid(SqlitePrefix.size())};
    return {Kind::Odbc, setting};
}

QString withPassword(const QString& odbcConnectionString, const QString& password)
{
    OdbcString odbc = OdbcString::parse(odbcConnectionString);
    odbc.set(QStringLiteral("PWD"), password);
    return odbc.toString();
}

const QString DefaultTdsVersion = QStringLiteral("7.4");

bool namesFreeTds(const QString& odbcConnectionString)
{
    // Only the Driver attribute is examined, so a string with just a DSN yields false.
    const QString driver =
        OdbcString::parse(odbcConnectionString).value(QStringLiteral("Driver")).value_or(QString());
    return driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive) ||
           driver.contains(QLatin1String("libtdsodbc"), Qt::CaseInsensitive);
}

QString withTdsVersion(const QString& odbcConnectionString)
{
    OdbcString odbc = OdbcString::parse(odbcConnectionString);
    // Returns the original text, not a rebuilt one, when there is nothing to add.
    if (!namesFreeTds(odbcConnectionString) || odbc.contains(QStringLiteral("TDS_Version")))
        return odbcConnectionString;
    odbc.set(QStringLiteral("TDS_Version"), DefaultTdsVersion);
    return odbc.toString();
}

std::optional<QString> clearTextTdsVersion(const QString& odbcConnectionString)
{
    if (!namesFreeTds(odbcConnectionString))
        return std::nullopt;
    const std::optional<QString> version =
        OdbcString::parse(odbcConnectionString).value(QStringLiteral("TDS_Version"));
    if (!version)
        return std::nullopt;
    bool number = false;
    const double value = version->trimmed().toDouble(&number);
    const bool auto_ = version->trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
    // Text that is neither a number nor "auto" is reported too; "7.4" is not.
    if ((number && value < 7.0) || auto_ || (!number && !auto_))
        return version;
    return std::nullopt;
}

QString qtOdbcDatabaseName(const QString& odbcConnectionString)
{
    const QString& s = odbcConnectionString;
    if (s.contains(QLatin1String(".dsn"), Qt::CaseInsensitive) ||
        s.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
        s.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return s;

    OdbcString odbc = OdbcString::parse(s);
    const std::optional<QString> dsn = odbc.value(QStringLiteral("DSN"));
    if (!dsn)
        return s;
    odbc.remove(QStringLiteral("DSN"));
    const QString rest = odbc.toString();
    // "UID=u;DSN=X" becomes "X;UID=u", which Qt's prefix turns into "DSN=X;UID=u".
    return rest.isEmpty() ? *dsn : *dsn + QLatin1Char(';') + rest;
}
