#pragma once

#include "Statement.h"

#include <QString>

/// The three connection settings of the station, one per data source, kept in the INI file
/// `labelimport.ini` of the user's configuration folder (organisation and application both
/// "labelimport") under the keys "ADOQuery1.ConnectionString", "ADOQuery2.ConnectionString"
/// and "ADOQuery3.ConnectionString".
///
/// A value is either an ODBC connection string, handed to the driver manager as it stands,
/// or "sqlite:" followed by the path of an SQLite database file. A value may be written with
/// or without double quotes; an unquoted value is taken whole, ";" and "," included
/// (a generic INI reader would cut it at its first ";" or split it at ",").
/// A missing file or key means the default. The ERP password is never part of a setting:
/// it lives in the credential store (see CredentialStore).
class ConnectionSettings
{
public:
    static const QString ErpKey;           // "ADOQuery1.ConnectionString"
    static const QString PrintQueueKey;    // "ADOQuery2.ConnectionString"
    static const QString ProductMasterKey; // "ADOQuery3.ConnectionString"
    static const QString LoginTimeoutKey;     // "LoginTimeout", in seconds
    static const QString StatementTimeoutKey; // "StatementTimeout", in seconds

    /// Settings read from `iniPath`; by default the user's `labelimport.ini`.
    explicit ConnectionSettings(QString iniPath = defaultPath());

    /// `$XDG_CONFIG_HOME/labelimport/labelimport.ini` (else `~/.config/...`) on Linux,
    /// `%APPDATA%\labelimport\labelimport.ini` on Windows.
    static QString defaultPath();

    /// The built-in value of a key: "DSN=Label-Acess", "DSN=MAIN-Acess", and for the ERP a
    /// string for database "A01" and login "sa1" with no server and no password (on Linux
    /// through FreeTDS, with the TDS version named: see DefaultTdsVersion).
    static QString defaultValue(const QString& key);

    /// The value of `key` as the person wrote it, or the default.
    QString connectionString(const QString& key) const;

    /// How long the data sources wait for a login and for each statement: the keys
    /// "LoginTimeout" and "StatementTimeout", whole seconds above 0; a missing or other
    /// value means the default (15 and 30).
    WaitBounds bounds() const;

    /// Whether the INI file holds `key` (as opposed to falling back to the default).
    bool contains(const QString& key) const;

    /// Writes `key` (quoted, so any reader takes it whole), keeps every other key, and
    /// leaves the file readable by its owner only where the platform has such permissions.
    /// Throws Failure when the file cannot be written.
    void setConnectionString(const QString& key, const QString& value);

    const QString& path() const { return m_path; }

private:
    QString m_path;
};
