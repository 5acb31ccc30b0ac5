#pragma once

#include "DataSource.h"
#include "IndexProbe.h"

#include <QString>
#include <QStringList>
#include <optional>

/// A table that the station uses on a data source, with the columns it reads or writes and
/// those it looks rows up by.
struct TableUse
{
    QString table;
    QStringList columns;
    QStringList lookedUpBy;
    /// The data source that uses it, as the check's lines name it.
    DataSourceName source;
};

/// The tables of the station's three data sources.
namespace StationTables {
extern const TableUse Orders;        // ADOQuery1: MOCTA with TA002, TA006, TA015; by TA002
extern const TableUse PrintQueue;    // ADOQuery2: 列印 with its eleven columns; by 品名, LotNo
extern const TableUse ProductMaster; // ADOQuery3: MAIN with F01 to F27; by F01
} // namespace StationTables

/// What a connection check found. Every message is the driver's own text, with the
/// password that was used to connect taken out.
struct ConnectionCheckResult
{
    /// Whether the login succeeded; when not, `connectionMessage` says why and nothing
    /// else was tried.
    bool connected = false;
    QString connectionMessage;
    /// The driver's name and version (and the database's, where the driver tells them).
    QString driver;
    /// The TDS version that a FreeTDS setting names when that version sends the password in
    /// clear (see clearTextTdsVersion); the check warns of it, connected or not.
    std::optional<QString> clearTextTdsVersion;
    /// The encryption that a FreeTDS setting names when it lets the login go out
    /// unencrypted to a server that refuses encryption (see weakEncryption); the check warns
    /// of it, connected or not.
    std::optional<QString> weakEncryption;
    /// Whether the setting's driver speaks to SQL Server (see namesSqlServerDriver), and the
    /// certificate authority that the server's certificate had to come from (see
    /// ErpIdentity.h; empty when the setting carries none). Through such a driver a login
    /// with an authority succeeds only once the server has proved who it is; without one
    /// the check warns, connected or not, that whoever stands on the network path can read
    /// the password.
    bool sqlServerDriver = false;
    QString certificateAuthority;

    /// The named instance that the setting's server names without a port ("erpsrv\\SQL2019"),
    /// and, once connected, the TCP port that the host's SQL Server Browser gives for it,
    /// where the driver found it (nothing when the Browser did not answer the check).
    QString instanceServer;
    std::optional<int> instancePort;

    TableUse table;
    bool tableFound = false;
    /// The columns of `table.columns` that the table lacks, in that order.
    QStringList missingColumns;
    /// The driver's message for the missing table, or for the first missing column.
    QString tableMessage;

    /// Whether `table.lookedUpBy` is indexed; checked when the table has those columns.
    IndexCheck index;

    /// The Chinese text sent as a parameter, what came back, and how many characters the
    /// database counted in it (nothing when the statement failed, with the driver's
    /// message in `textMessage`). A client character set that mangles the text the same
    /// way in both directions brings it back unchanged, but the database then holds, and
    /// counts, other characters: so both must match.
    QString textSent;
    std::optional<QString> textReturned;
    std::optional<int> textLength;
    QString textMessage;

    bool identityVerified() const
    {
        return connected && sqlServerDriver && !certificateAuthority.isEmpty();
    }
    bool identityUnverified() const { return sqlServerDriver && certificateAuthority.isEmpty(); }
    bool tableComplete() const { return tableFound && missingColumns.isEmpty(); }
    bool textUnchanged() const
    {
        return textReturned && *textReturned == textSent && textLength == textSent.size();
    }
    bool passed() const { return connected && tableComplete() && textUnchanged(); }
};

/// The text that the check sends and expects back: Traditional Chinese, including
/// characters whose Big5 encoding ends in the byte of "\", which a wrong client character
/// set is quick to mangle. All its characters lie in Unicode's basic plane, so its
/// QString::size() is its number of characters.
extern const QString CheckText;

/// Connects with `setting` (a connection setting as ConnectionSettings holds it), joining
/// the password that `password` supplies to an ODBC string, and checks, reading only:
/// the driver's name and version; that `table` is there with all its columns (each probed
/// by a select that returns no rows, the columns qualified by the table so that no
/// database takes a missing one for a text literal); and that CheckText, bound as a
/// parameter and cast to a character type by the database, comes back unchanged and has
/// as many characters in the database as it has here. For a server named as a named
/// instance without a port, the port its Browser gives (InstanceLookup.h), asked on the
/// connection's thread within the statement bound. And whether an index serves the
/// station's look-ups (CheckIndex); a missing index does not fail the check.
/// Never throws for what the database answers; a failure of `password` (the credential
/// store) is reported as a failed connection. `indicator` is told of its waits.
ConnectionCheckResult CheckConnection(const QString& setting, const TableUse& table,
                                      const DataSource::PasswordSource& password = {},
                                      WaitIndicator* indicator = nullptr);
