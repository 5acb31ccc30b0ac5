#pragma once

// The SQL Server Browser's part for one named instance, as drivers ask it: a datagram to
// UDP port 1434 of the server's host. CLNT_UCAST_INST (0x04, the instance's name, NUL) for
// this instance (any case), and CLNT_UCAST_EX (0x03) or CLNT_BCAST_EX (0x02) for all, get
// SVR_RESP: 0x05, the length of the text in two bytes (little-endian), and
// "ServerName;<host>;InstanceName;<name>;IsClustered;No;Version;<version>;tcp;<port>;;".
// A request for another instance gets no answer, as from the real Browser.

#include <QByteArray>
#include <QString>

/// A UDP socket bound to port 1434 of a loopback address.
struct BrowserSocket
{
    int socket = -1;
    QString address;
};

/// Binds UDP port 1434 on `address`, or, for "auto", on the first random address of 127/8
/// (127.1.0.1 to 127.254.255.254) where that port is free: every test environment on the
/// machine answers on an address of its own, as drivers always ask port 1434. Exits the
/// program when none can be bound.
BrowserSocket bindBrowser(const QString& address);

/// The answer to `request` for `instance` listening on TCP `port`; empty for none.
QByteArray browserAnswer(const QByteArray& request, const QString& instance, int port);

/// Answers the requests on `socket` for ever (on a thread of its own).
void serveBrowser(int socket, QString instance, int port);
