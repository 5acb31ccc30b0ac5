#pragma once

// A server that dies silently (its machine stops, or the link to it drops every packet)
// leaves a driver waiting for an answer that never comes: with the system's TCP defaults the
// call returns only after hours. Where a driver takes TCP keepalive settings in its
// connection string, the station has it probe the server, so that such a call fails within
// about a minute and the connection that was given up to it is closed and its thread freed.

#include <QString>

/// What a psqlODBC string gets (see withKeepalive):
///   KeepaliveTime=20        the first probe after 20 s without a packet from the server,
///   KeepaliveInterval=4     then one every 4 s;
///   Pqopt={...}             for the driver's libpq: after 10 probes unanswered
///                           (keepalives_count) the connection is dead, and so it is when
///                           data sent has not been acknowledged within 60 s
///                           (tcp_user_timeout), since TCP does not probe while data waits
///                           for its acknowledgement.
/// A dead server is noticed 60 s after its last packet, on Linux; on Windows libpq sends the
/// system's 10 probes and takes no user timeout, which also comes to 60 s for a server gone
/// while a reply is awaited.
extern const QString KeepaliveTime;     // "20"
extern const QString KeepaliveInterval; // "4"
extern const QString KeepaliveLibpqOptions;

/// A psqlODBC string (its "Driver" names PostgreSQL or psqlodbc) that names none of
/// "KeepaliveTime", "KeepaliveInterval" and "Pqopt" (nor their short forms "D1", "D2",
/// "D5") gets the three joined, for use in memory only. A string that names any of them
/// keeps what it says and gets nothing joined: libpq refuses a connection whose options
/// contradict each other. Other strings are returned unchanged: FreeTDS probes on its own
/// (first after 40 s, then every 2 s, a dead server noticed after about a minute) and takes
/// no keepalive setting in its string; the SQLite ODBC driver has no network; a data source
/// name does not say which driver it uses.
QString withKeepalive(const QString& odbcConnectionString);
