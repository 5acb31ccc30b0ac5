#pragma once

#include "OdbcString.h"

#include <QString>

/// The value of the "ErpServer" key: a host name, an IPv4 address or an IPv6 address,
/// optionally followed by "\" and a named instance of SQL Server, and optionally by "," and a
/// TCP port (1 to 65535): "erp.plant.lan", "10.1.2.3,1433", "fd00::12,2433",
/// "erpsrv\SQL2019", "erpsrv\SQL2019,1433". The instance stays in the host
/// (ServerAddress::host "erpsrv\SQL2019"), as FreeTDS and the Windows driver read it in
/// "Server": without a port they ask the server's SQL Server Browser (UDP port 1434) for the
/// instance's port; with one, they use the port. Blanks around the parts are dropped.
/// Nothing else is taken: a value that could carry anything but a server into a connection
/// string (";", braces, "=", a control character, a second comma) fails the grammar.
struct ErpServer
{
    ServerAddress address;
    /// Why the value is refused, in the station's language, naming the key and showing the
    /// value (escaped, cut at 80 characters); empty when it is taken.
    QString problem;

    static ErpServer parse(const QString& value);
};

/// Whether `host` is a host name (labels of letters, digits and "-", separated by ".", at
/// most 253 characters), an IPv4 address in dotted decimal or an IPv6 address.
bool isServerHost(const QString& host);

/// Whether `name` is a named instance as SQL Server takes one: 1 to 16 characters, the first
/// a letter, "_", "#" or "&", the others letters, digits, "_", "#" or "$" (ASCII only).
bool isInstanceName(const QString& name);

/// Whether `server` is a server host (isServerHost), optionally followed by "\" and a
/// named instance (isInstanceName).
bool isServerName(const QString& server);

/// A server host and its named instance, as `server` names them ("erpsrv" and "SQL2019" of
/// "erpsrv\SQL2019"), each trimmed; the instance empty when none is named.
struct ServerInstance
{
    QString host;
    QString instance;
};
ServerInstance splitInstance(const QString& server);
