#pragma once

#include <QString>
#include <optional>

/// What a connection setting names: an SQLite file (value "sqlite:<path>") or an ODBC
/// connection string.
struct ConnectionTarget
{
    enum class Kind
    {
        Odbc,
        Sqlite
    };
    Kind kind;
    /// The ODBC connection string, or the SQLite file's path.
    QString target;

    static ConnectionTarget parse(const QString& setting);
};

/// The connection string with its "PWD" attribute set to `password` (braced where the
/// value needs it), for use in memory only, never to be stored or shown.
QString withPassword(const QString& odbcConnectionString, const QString& password);

/// Whether the string names FreeTDS's driver ("Driver={FreeTDS}", or a path to its library).
bool namesFreeTds(const QString& odbcConnectionString);

/// The TDS protocol version that FreeTDS strings get when they name none: 7.4, for SQL
/// Server 2012 and later. Without a version FreeTDS falls back, after a failed login, to
/// TDS 5.0, whose login packet carries the user and the password in clear.
extern const QString DefaultTdsVersion; // "7.4"

/// A FreeTDS string that names no "TDS_Version" gets DefaultTdsVersion, for use in memory
/// only; a version written in the string stays as written, and other strings are returned
/// unchanged.
QString withTdsVersion(const QString& odbcConnectionString);

/// The TDS version that a FreeTDS string names when that version logs in with the password
/// in clear (below 7.0, or "auto", which may fall back to 5.0); nothing for a safe version,
/// no version (see withTdsVersion) or another driver.
std::optional<QString> clearTextTdsVersion(const QString& odbcConnectionString);

/// The database name to give Qt's ODBC driver so that it hands the driver manager exactly
/// `odbcConnectionString`. (Qt's driver prefixes "DSN=" to any string that names neither a
/// driver, a server nor a file DSN; such a string is passed with its DSN value first and
/// without its own "DSN=".)
QString qtOdbcDatabaseName(const QString& odbcConnectionString);
