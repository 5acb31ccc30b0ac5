/*
 * Counts what the commands of a benchmark phase send to the databases. The constructor points a
 * setting at a relay in front of its server, or has the SQLite ODBC driver write a trace; phase()
 * then closes the running phase by emptying the relays and reading the server's log and the trace
 * on from the byte where the last call stopped. A phase has its figures in phases() only once
 * another call to phase() has ended it.
 */
#include "RoundTrips.h"

#include "CountingRelay.h"
#include "TdsErp.h"

#include <QFile>
#include <QRegularExpression>
#include <cctype>
#include <set>

namespace {

// The TDS server's request log from byte `from` on: the kind of each request; `from` moves
// past what was read.
std::vector<std::string> tdsKinds(long long& from)
{
    qint64 end = from;
    const QStringList kinds = tdsRequestsSince(
        from,
        [](const TdsRequest& r) {
            if (r.kind == QLatin1String("rpc"))
                return QStringLiteral("rpc ") + r.name;
            if (r.kind == QLatin1String("batch"))
                return QStringLiteral("batch ") + r.text.section(u' ', 0, 0);
            if (r.kind == QLatin1String("transaction")) // the transaction manager's types
                return QString::fromLatin1(r.name == QLatin1String("5")   ? "BEGIN"
                                           : r.name == QLatin1String("7") ? "COMMIT"
                                                                          : "ROLLBACK");
            return r.kind;
        },
        &end);
    from = end;
    std::vector<std::string> found;
    // A list with just this text stands for a missing log and must not be counted as a request.
    if (kinds != QStringList{QStringLiteral("no request log")})
        for (const QString& kind : kinds)
            found.push_back(kind.toStdString());
    return found;
}

// The SQLite ODBC driver's trace from byte `from` on: the first keyword of each statement that
// SQLite ran for it (the statement's text, then "-- took ..."; the driver's other lines
// begin with "--").
std::vector<std::string> sqliteKinds(const std::string& path, long long& from)
{
    std::vector<std::string> kinds;
    QFile trace(QString::fromStdString(path));
    if (!trace.open(QIODevice::ReadOnly) || !trace.seek(from))
        return kinds;
    QByteArray text;
    long long read = from;
    while (!trace.atEnd()) {
        const QByteArray line = trace.readLine();
        // A line without its line break may still be being written; it's left for the next call.
        if (!line.endsWith('\n'))
            break;
        read += line.size();
        if (line.startsWith("-- took ")) {
            QByteArray keyword = text.simplified().split(' ').value(0).toUpper();
            while (keyword.endsWith(';'))
                keyword.chop(1);
            kinds.push_back(keyword.toStdString());
            text.clear();
            // The offset moves only past finished statements, so one whose "-- took" line hasn't
            // arrived yet is read again from its start next time.
            from = read;
        } else if (!line.startsWith("--")) {
            text += line;
        }
    }
    return kinds;
}

} // namespace

bool isTransactionControl(const std::string& kind)
{
    static const std::set<std::string> control{"BEGIN",   "COMMIT", "ROLLBACK", "SAVEPOINT",
                                               "RELEASE", "START",  "END"};
    // "parse begin" is cut to "begin" and compared as "BEGIN"; "rpc sp_execute" becomes "RPC" and
    // doesn't count.
    std::string word = kind.rfind("parse ", 0) == 0 ? kind.substr(6) : kind;
    word = word.substr(0, word.find(' '));
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return control.count(word) > 0;
}

WireCount::WireCount(const Backend& backend, const std::string& traceFolder) : m_relayed(backend)
{
    // Port must stand at the start or right after a semicolon, so a key that merely ends in "port"
    // doesn't match.
    static const QRegularExpression portPattern(QStringLiteral("(?:^|;)\\s*Port=(\\d+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    const int tdsPort = qEnvironmentVariableIntValue("LABELIMPORT_TEST_TDS_SERVER_PORT");
    for (QString* setting : {&m_relayed.erp, &m_relayed.queue, &m_relayed.master}) {
        const QRegularExpressionMatch match = portPattern.match(*setting);
        if (!match.hasMatch()) {
            if (setting->startsWith(QLatin1String("sqlite:")))
                continue; // a file, through SQLite's own API
            m_sqliteTrace = traceFolder + "/sqliteodbc-trace.txt";
            *setting += QStringLiteral(";tracefile=%1").arg(QString::fromStdString(m_sqliteTrace));
            continue;
        }
        const int port = match.captured(1).toInt();
        // Settings with the same port share one relay, so a server's traffic is collected in one
        // place.
        auto found = std::find_if(m_relays.begin(), m_relays.end(),
                                  [port](const Relay& r) { return r.serverPort == port; });
        if (found == m_relays.end()) {
            m_relays.push_back({port, std::make_unique<CountingRelay>(port)});
            // push_back may move the vector's elements, so the iterator is taken anew.
            found = m_relays.end() - 1;
        }
        *setting = withPort(*setting, found->relay->port());
        if (port == tdsPort && m_tdsPort == 0) {
            m_tdsPort = port;
            m_tdsLogRead = tdsLogSize();
        }
    }
}

// Defined here, where CountingRelay is a complete type, as the unique_ptr in Relay needs to delete
// it.
WireCount::~WireCount() = default;

void WireCount::phase(const std::string& name)
{
    // Before the first phase, or after an empty name, there's nowhere to count to, but the relays
    // and logs are still read, so that earlier traffic doesn't slip into the next phase. A name
    // used again adds to its earlier counts.
    PhaseTraffic* traffic = m_phase.empty() ? nullptr : &m_phases[m_phase];
    for (Relay& r : m_relays) {
        const QList<QByteArray> requests = r.relay->requests();
        const int logins = r.relay->connections();
        r.relay->clear();
        if (!traffic)
            continue;
        traffic->logins += logins;
        traffic->roundTrips += int(requests.size());
        if (m_tdsPort != 0 && r.serverPort == m_tdsPort)
            continue; // its requests are told by the server's log
        for (const QString& kind : postgresKinds(requests))
            ++traffic->kinds[kind.toStdString()];
    }
    std::vector<std::string> logged;
    if (m_tdsPort != 0)
        logged = tdsKinds(m_tdsLogRead);
    if (!m_sqliteTrace.empty()) {
        // In the process, no round trips: each statement the driver prepares counts as one.
        const std::vector<std::string> statements = sqliteKinds(m_sqliteTrace, m_sqliteTraceRead);
        logged.insert(logged.end(), statements.begin(), statements.end());
        if (traffic)
            traffic->roundTrips += int(statements.size());
    }
    for (const std::string& kind : logged)
        if (traffic)
            ++traffic->kinds[kind];
    m_phase = name;
}
