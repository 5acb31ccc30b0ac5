#pragma once

// Round trips on the wire, counted by relays on loopback (tests/common/CountingRelay.h) in
// front of the servers that a backend reaches: the PostgreSQL server and the tests' TDS
// server. Whatever goes over the wire counts, the drivers' own statements among it: a round
// trip is what the client sends on one connection until the server's reply begins.
//
// The kind of a round trip on PostgreSQL comes from the frontend messages it sent: the SQL of
// a simple query ("SET ...", "BEGIN"), "parse" and its first keyword, "describe" or
// "execute" (Bind and Execute). The TDS server's traffic is encrypted; its kinds come from
// the server's request log (LABELIMPORT_TEST_TDS_LOG): "rpc sp_execute", "batch SET", "login",
// "COMMIT". An SQLite file has no wire: through the SQLite ODBC driver, the statements that
// SQLite runs for the driver count instead, its own among them (PRAGMA), from the driver's
// trace (its connection attribute "tracefile"), by their first keyword.

#include "TestDatabases.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CountingRelay;

/// Transaction control: BEGIN, COMMIT, ROLLBACK, SAVEPOINT, RELEASE, START, END.
bool isTransactionControl(const std::string& kind);

/// What one phase sent to the servers.
struct PhaseTraffic
{
    int logins = 0; // connections opened to a server
    int roundTrips = 0;
    std::map<std::string, int> kinds; // round trips by kind (TDS: requests by kind)
};

/// The relays of one backend and what went through them, by phase.
class WireCount
{
public:
    /// Starts a relay in front of each server that a setting of `backend` names by port, and
    /// gives each other ODBC setting (the SQLite ODBC driver's) a trace file in `traceFolder`.
    WireCount(const Backend& backend, const std::string& traceFolder);
    ~WireCount();
    WireCount(const WireCount&) = delete;
    WireCount& operator=(const WireCount&) = delete;

    /// `backend` with each of those settings reaching its server through its relay.
    const Backend& relayed() const { return m_relayed; }
    /// Ends the phase that runs (what went through until now counts to it) and starts `name`.
    void phase(const std::string& name);
    /// The phases ended so far, by name.
    const std::map<std::string, PhaseTraffic>& phases() const { return m_phases; }

private:
    struct Relay
    {
        int serverPort;
        std::unique_ptr<CountingRelay> relay;
    };

    Backend m_relayed;
    std::vector<Relay> m_relays;
    int m_tdsPort = 0; // the TDS server's, when a relay stands before it (it logs its requests)
    long long m_tdsLogRead = 0;
    std::string m_sqliteTrace; // the SQLite ODBC driver's trace, when a setting has it
    long long m_sqliteTraceRead = 0;
    std::string m_phase;
    std::map<std::string, PhaseTraffic> m_phases;
};
