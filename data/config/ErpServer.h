#pragma once

#include "OdbcString.h"

#include <QString>

/// The value of the "ErpServer" key: a host name, an IPv4 address or an IPv6 address,
/// optionally followed by "," and a TCP port (1 to 65535): "erp.plant.lan",
/// "10.1.2.3,1433", "fd00::12,2433". Blanks around the parts are dropped. Nothing else is
/// taken: a value that could carry anything but a server into a connection string (";",
/// braces, "=", a control character, a second comma) fails the grammar.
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
