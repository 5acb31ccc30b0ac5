#pragma once

// Round trips to the PostgreSQL server, counted on the client's sockets in a system-call
// trace of the benchmark process (strace -f -xx -s 65535 -e trace=network). The traced
// program marks where each phase begins by traceMarker(), which the trace shows as a send
// on no socket.
//
// A round trip is what the client sends on one connection until an answer arrives: one or
// more sends followed by a receive that brings data. Its kind is read from the protocol
// messages sent: the first SQL keyword of a Query or Parse ("SELECT", "SET", "BEGIN", ...),
// else "execute prepared" (Bind/Execute only) or "close statement".

#include <map>
#include <string>

/// Marks the start of phase `name` in the trace.
void traceMarker(const std::string& name);

/// Transaction control: BEGIN, COMMIT, ROLLBACK, SAVEPOINT, RELEASE, START, END.
bool isTransactionControl(const std::string& kind);

/// What one phase sent to the server.
struct PhaseTraffic
{
    int logins = 0; // connections opened to the server's port
    int roundTrips = 0;
    std::map<std::string, int> kinds; // round trips by kind
};

/// The phases of the trace in `file`, by name, for connections to `port` on the loopback.
/// Traffic before the first marker is left out.
std::map<std::string, PhaseTraffic> readTrace(const std::string& file, int port);
