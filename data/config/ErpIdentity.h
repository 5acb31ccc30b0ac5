#pragma once

#include <QString>

// Whether the ERP server proves who it is. Encryption alone keeps the password from whoever
// listens on the network, not from whoever stands on its path: a relay can end the
// encrypted connection with a certificate of its own, read the login and pass it on. The
// driver refuses such a relay only when it checks the server's certificate against a
// certificate authority, and the certificate's name against the server's host name. The
// setting "ErpCertificateAuthority" names that authority; a data source's setting carries it
// to the connection as a key of the station's own (see withCertificateAuthority), which the
// driver never sees.

/// The value of "ErpCertificateAuthority": "system" (any case: the system's store of
/// authorities) or the absolute path of a PEM file of authorities; blanks around it dropped.
/// On Windows only "system": Microsoft's SQL Server drivers take their authorities from
/// Windows' certificate store, not from a file.
struct CertificateAuthority
{
    QString value; // "system" or the path; empty when the value is refused
    /// Why the value is refused, in Traditional Chinese, naming the key and showing the value;
    /// empty when it is taken.
    QString problem;

    static CertificateAuthority parse(const QString& value);
};

/// The authority travels in a data source's setting under a key of the station's own, the
/// settings' ConnectionSettings::ErpCertificateAuthorityKey.

/// An ODBC `setting` with `authority` joined under that key; unchanged for an
/// SQLite setting or an empty authority.
QString withCertificateAuthority(const QString& setting, const QString& authority);
/// The authority that an ODBC setting carries, or empty.
QString certificateAuthorityOf(const QString& setting);

/// Whether the string's driver is one that speaks to SQL Server: FreeTDS, or one of
/// Microsoft's, whose names hold "SQL Server".
bool namesSqlServerDriver(const QString& odbcConnectionString);

/// The string that the driver gets, that key removed. With an authority:
///   - FreeTDS (not on Windows): "Server" and "Port" give way to "Servername=" naming a
///     section of the station's own (FreeTdsSection.h) that holds the host, the port, the
///     instance (of "Server=host\instance") and the authority, with the host name checked and
///     encryption required; every other key stays as written. The string must name its
///     server by "Server", and name no encryption or "require";
///   - Microsoft's drivers: "system" only; "Encrypt=yes" where the string names no
///     encryption, and neither "Encrypt=no" nor "TrustServerCertificate=yes" in it.
/// Throws DatabaseFailure, in Traditional Chinese, before any connection, when the authority
/// cannot be applied: another driver, a string that names its server otherwise or lets the
/// login go unencrypted, a file that cannot be read, FreeTDS on Windows.
QString withVerifiedServer(const QString& odbcConnectionString);

/// The station's line, for a failed login of `setting` whose driver said `driverMessage`,
/// that the server could not prove who it is; empty when the setting carries no authority,
/// or the driver's words name another cause.
QString unprovenServerLine(const QString& setting, const QString& driverMessage);
