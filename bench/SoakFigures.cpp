/*
 * Measures the process through /proc and the server through pg_stat_activity, and keeps the first,
 * last and highest value of each figure. The constructor takes a baseline sample; then come
 * sample() and command() for each import, closed() once the station is gone, and report() last.
 * The ranges are printed for a reader to judge: the result of report() rests on the disagreements
 * and on the threads and sessions that closed() found left.
 */
#include "SoakFigures.h"

#include "FixtureSql.h"
#include "ThreadPark.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <cstdio>

namespace {

// Without the System filter, descriptors that lead to sockets or pipes would not be counted.
long entries(const char* folder)
{
    return QDir(QString::fromLatin1(folder))
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

long rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // From a line such as VmRSS: 51200 kB this drops the label and the padding and takes
        // 51200.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The PostgreSQL sessions on the three databases other than this one, and those idle in a
// transaction; {0, 0} for another backend.
std::pair<long, long> sessions(const Backend& backend)
{
    if (backend.name != QLatin1String("postgresql"))
        return {0, 0};
    // This connection is itself a session on the server, which is why the query leaves out its own
    // pid.
    FixtureSql sql(backend.queue);
    const QString where =
        QStringLiteral("datname IN ('%1', '%2', '%3') AND pid <> pg_backend_pid() AND "
                       "backend_type = 'client backend'")
            .arg(qEnvironmentVariable("LABELIMPORT_TEST_PG_ERP_DB"),
                 qEnvironmentVariable("LABELIMPORT_TEST_PG_QUEUE_DB"),
                 qEnvironmentVariable("LABELIMPORT_TEST_PG_MASTER_DB"));
    const auto count = [&](const QString& extra) {
        return sql
            .rows(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE ") + where + extra,
                  QString())
            .value(0)
            .value(0)
            .toLong();
    };
    // The pattern also takes in the state idle in transaction (aborted).
    return {count(QString()), count(QStringLiteral(" AND state LIKE 'idle in transaction%'"))};
}

} // namespace

void SoakFigures::Range::add(long value)
{
    // -1 marks a range without values, which works because the figures are not negative. Adding
    // 12, 15 and 13 leaves first 12, last 13 and max 15.
    if (first < 0)
        first = value;
    last = value;
    max = std::max(max, value);
}

SoakFigures::SoakFigures(const Backend& backend) : m_backend(backend)
{
    sample();
}

void SoakFigures::sample()
{
    m_threads.add(entries("/proc/self/task"));
    m_fds.add(entries("/proc/self/fd"));
    m_rssKb.add(rssKb());
    const auto [all, idle] = sessions(m_backend);
    m_sessions.add(all);
    m_idleInTransaction.add(idle);
}

void SoakFigures::command(bool faulted, const QString& last, const QString& wrong,
                          const QString& lot)
{
    ++m_commands;
    m_faulted += faulted ? 1 : 0;
    // Messages are tallied by the first 60 characters of their first line, so those that differ
    // further on share an entry.
    ++m_told[last.section(QLatin1Char('\n'), 0, 0).left(60)];
    if (!wrong.isEmpty())
        m_wrong << QStringLiteral("%1 (%2): %3").arg(wrong, lot, last);
    std::printf("%d %s%s\n", m_commands, qPrintable(last.section(QLatin1Char('\n'), 0, 0)),
                wrong.isEmpty() ? "" : qPrintable(QStringLiteral("  <-- ") + wrong));
    std::fflush(stdout);
}

void SoakFigures::closed()
{
    (void)QTest::qWaitFor([] { return ThreadPark::shared().busy() == 0; }, 20000);
    // Counted again after the wait, which may have run out after 20 s with threads still busy.
    m_busyLeft = long(ThreadPark::shared().busy());
    (void)QTest::qWaitFor([this] { return sessions(m_backend).first == 0; }, 5000);
    m_sessionsLeft = sessions(m_backend).first;
}

bool SoakFigures::report(qint64 elapsedMs) const
{
    std::printf("\n%s, %.1f min: %d imports, %d met a fault\n", qPrintable(m_backend.name),
                elapsedMs / 60000.0, m_commands, m_faulted);
    for (const auto& [told, n] : m_told)
        std::printf("  %4d  %s\n", n, qPrintable(told));
    const auto range = [](const char* what, const Range& r) {
        std::printf("%-28s first %ld, last %ld, max %ld\n", what, r.first, r.last, r.max);
    };
    range("threads", m_threads);
    range("descriptors", m_fds);
    range("resident memory (kB)", m_rssKb);
    range("server sessions", m_sessions);
    range("idle in transaction", m_idleInTransaction);
    std::printf("after closing: %ld park threads busy, %ld server sessions\n", m_busyLeft,
                m_sessionsLeft);
    std::printf("disagreements: %lld\n", static_cast<long long>(m_wrong.size()));
    for (const QString& wrong : m_wrong)
        std::printf("  %s\n", qPrintable(wrong));
    return m_wrong.isEmpty() && m_busyLeft == 0 && m_sessionsLeft == 0;
}
