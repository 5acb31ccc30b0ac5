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

WireCount::WireCount(const Backend& backend) : m_relayed(backend)
{
    static const QRegularExpression portPattern(QStringLiteral("(?:^|;)\\s*Port=(\\d+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    const int tdsPort = qEnvironmentVariableIntValue("LABELIMPORT_TEST_TDS_SERVER_PORT");
    for (QString* setting : {&m_relayed.erp, &m_relayed.queue, &m_relayed.master}) {
        const QRegularExpressionMatch match = portPattern.match(*setting);
        if (!match.hasMatch())
            continue; // a file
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
    if (!m_tdsLog.empty()) {
        for (const std::string& kind : tdsKinds(m_tdsLog, m_tdsLogRead))
            if (traffic)
                ++traffic->kinds[kind];
    }
    m_phase = name;
}
