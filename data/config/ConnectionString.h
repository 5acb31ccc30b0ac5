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

/// Whether the string names FreeTDS's driver ("Driver={FreeTDS}", or a path to its library).
bool namesFreeTds(const QString& odbcConnectionString);

/// Whether the string names psqlODBC ("PostgreSQL Unicode", or a path to psqlodbc…).
bool namesPsqlOdbc(const QString& odbcConnectionString);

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

/// The encryption that FreeTDS strings get when they name none: "require". FreeTDS's own
/// default, "request", encrypts only when the server agrees: a server on the ERP's address
/// that answers "encryption not supported" would receive the login with the password in
/// TDS 7's reversible obfuscation. Under "require" FreeTDS ends such a connection before
/// the login. Every SQL Server since 2005 encrypts a login when asked, certificate or not.
extern const QString RequiredEncryption; // "require"

/// A FreeTDS string that names no "Encryption" gets RequiredEncryption, for use in memory
/// only; an encryption written in the string stays as written, and other strings are
/// returned unchanged.
QString withEncryption(const QString& odbcConnectionString);

/// The encryption that a FreeTDS string names when it lets the login go out unencrypted to
/// a server that refuses encryption ("request" or "off", as written); nothing for
/// "require", no encryption (see withEncryption) or another driver.
std::optional<QString> weakEncryption(const QString& odbcConnectionString);

/// The station's line for a failed login of `odbcConnectionString` (as set, before the
/// in-memory additions) whose driver said `driverMessage`: when the string requires
/// encryption through FreeTDS and FreeTDS reports nothing but that the connection failed,
/// which is how it ends a connection whose server refuses encryption (or does not complete
/// the encrypted handshake), the Traditional Chinese line that says so and points to IT's
/// guide. Empty for any other failure: a network fault, a refused password, a timeout.
QString encryptionRefusedLine(const QString& odbcConnectionString, const QString& driverMessage);

/// A psqlODBC string that names no "Protocol" gets "Protocol=7.4-1", for use in memory
/// only: an error inside a transaction then undoes the whole transaction (the station undoes
/// a failed check-and-insert pair anyway), instead of the driver setting a savepoint before
/// every statement, which costs a round trip each. Other strings are returned unchanged.
QString withTransactionRollback(const QString& odbcConnectionString);
