#include "RoundTrips.h"

#include "CountingRelay.h"

#include <QFile>
#include <QRegularExpression>
#include <cctype>
#include <set>

namespace {

// The TDS server's request log from byte `from` on: the kind of each request, and where the
// log ends now.
std::vector<std::string> tdsKinds(const std::string& path, long long& from)
{
    std::vector<std::string> kinds;
    QFile log(QString::fromStdString(path));
    if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
        return kinds;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine();
        if (!line.endsWith('\n'))
            break; // written but in part: read with the next phase
        from += line.size();
        const QList<QByteArray> fields = line.trimmed().split('\t');
        const QByteArray kind = fields.value(3), name = fields.value(4), text = fields.value(5);
        if (kind == "rpc")
            kinds.push_back("rpc " + name.toStdString());
        else if (kind == "batch")
            kinds.push_back("batch " + text.split(' ').value(0).toStdString());
        else if (kind == "transaction") // the transaction manager's request types
            kinds.push_back(name == "5" ? "BEGIN" : name == "7" ? "COMMIT" : "ROLLBACK");
        else
            kinds.push_back(kind.toStdString());
    }
    return kinds;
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
        if (!line.endsWith('\n'))
            break;
        read += line.size();
        if (line.startsWith("-- took ")) {
            QByteArray keyword = text.simplified().split(' ').value(0).toUpper();
            while (keyword.endsWith(';'))
                keyword.chop(1);
            kinds.push_back(keyword.toStdString());
            text.clear();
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
    std::string word = kind.rfind("parse ", 0) == 0 ? kind.substr(6) : kind;
    word = word.substr(0, word.find(' '));
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return control.count(word) > 0;
}

WireCount::WireCount(const Backend& backend, const std::string& traceFolder) : m_relayed(backend)
{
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
        auto found = std::find_if(m_relays.begin(), m_relays.end(),
                                  [port](const Relay& r) { return r.serverPort == port; });
        if (found == m_relays.end()) {
            m_relays.push_back({port, std::make_unique<CountingRelay>(port)});
            found = m_relays.end() - 1;
        }
        *setting = withPort(*setting, found->relay->port());
        if (port == tdsPort && m_tdsLog.empty()) {
            m_tdsLog = qEnvironmentVariable("LABELIMPORT_TEST_TDS_LOG").toStdString();
            m_tdsLogRead = QFile(QString::fromStdString(m_tdsLog)).size();
        }
    }
}

WireCount::~WireCount() = default;

void WireCount::phase(const std::string& name)
{
    PhaseTraffic* traffic = m_phase.empty() ? nullptr : &m_phases[m_phase];
    for (Relay& r : m_relays) {
        const QList<QByteArray> requests = r.relay->requests();
        const int logins = r.relay->connections();
        r.relay->clear();
        if (!traffic)
            continue;
        traffic->logins += logins;
        traffic->roundTrips += int(requests.size());
        if (!m_tdsLog.empty() &&
            r.serverPort == qEnvironmentVariableIntValue("LABELIMPORT_TEST_TDS_SERVER_PORT"))
            continue;
        for (const QString& kind : postgresKinds(requests))
            ++traffic->kinds[kind.toStdString()];
    }
    std::vector<std::string> logged;
    if (!m_tdsLog.empty())
        logged = tdsKinds(m_tdsLog, m_tdsLogRead);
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
