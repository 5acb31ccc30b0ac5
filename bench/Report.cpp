#include "Report.h"

#include <QStringList>
#include <algorithm>

namespace {

QString ms(double value)
{
    return QStringLiteral("%1 ms").arg(value, 0, 'f', value < 10 ? 3 : 1);
}

QString ratio(double a, double b)
{
    return b > 0 ? QStringLiteral("%1×").arg(a / b, 0, 'f', 2) : QStringLiteral("–");
}

QString rows(int count)
{
    int power = 0;
    for (int n = count; n >= 10 && n % 10 == 0; n /= 10)
        ++power;
    static const QString superscripts = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    if (power < 2 || QString::number(count) != QLatin1Char('1') + QString(power, QLatin1Char('0')))
        return QString::number(count);
    return QStringLiteral("10") + superscripts.at(power);
}

QString perOperation(int count, int operations)
{
    return operations > 0 ? QString::number(double(count) / operations, 'g', 3)
                          : QStringLiteral("–");
}

// The round trips of transaction control per operation, with their kinds:
// "4 (2 BEGIN, 2 COMMIT)".
QString transactionControl(const PhaseTraffic& phase, int operations)
{
    int count = 0;
    QStringList parts;
    for (const auto& [kind, n] : phase.kinds) {
        if (!isTransactionControl(kind))
            continue;
        count += n;
        parts << QStringLiteral("%1 %2").arg(perOperation(n, operations),
                                             QString::fromStdString(kind));
    }
    const QString total = perOperation(count, operations);
    return parts.isEmpty() ? total
                           : QStringLiteral("%1 (%2)").arg(total, parts.join(QStringLiteral(", ")));
}

QString kinds(const PhaseTraffic& phase, int operations)
{
    QStringList parts;
    for (const auto& [kind, n] : phase.kinds)
        parts << QStringLiteral("%1 %2").arg(perOperation(n, operations),
                                             QString::fromStdString(kind));
    return parts.join(QStringLiteral(", "));
}

// The station's time over the raw program's in floors, against the goal of one floor for
// each data source that the operation reaches: "1.4 (≤ 3 ✓)".
QString inFloors(const LatencyResult& r, double floorMs)
{
    if (floorMs <= 0)
        return QStringLiteral("–");
    const double floors = (r.times.labelimport - r.times.raw) / floorMs;
    return QStringLiteral("%1 (≤ %2 %3)")
        .arg(floors, 0, 'f', 1)
        .arg(r.dataSources)
        .arg(floors <= r.dataSources ? QStringLiteral("✓") : QStringLiteral("✗"));
}

QString latencyTable(const QList<LatencyResult>& latencies, double floorMs, int floorRoundTrips,
                     double handOffMs)
{
    QStringList lines{QStringLiteral("| Backend | Operation | Rows | labelimport | raw program | "
                                     "ratio | over raw | in floors (goal) |"),
                      QStringLiteral("|---|---|---|---|---|---|---|---|")};
    int operations = 0;
    QStringList lookedUpOnly; // backends with lookups and no import
    for (const LatencyResult& r : latencies) {
        if (!lookedUpOnly.contains(r.backend) &&
            std::none_of(latencies.begin(), latencies.end(), [&](const LatencyResult& other) {
                return other.backend == r.backend && other.dataSources > 1;
            }))
            lookedUpOnly << r.backend;
        lines << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                     .arg(r.backend, r.operation, rows(r.rows), ms(r.times.labelimport),
                          ms(r.times.raw), ratio(r.times.labelimport, r.times.raw),
                          ms(r.times.labelimport - r.times.raw), inFloors(r, floorMs));
        operations = std::max(operations, r.times.operations);
    }
    lines << QString()
          << QStringLiteral(
                 "Medians of single operations on kept connections, the two sides "
                 "interleaved operation by operation; rows: in each of `MOCTA`, `MAIN` and `列印`, "
                 "indexed on the columns the station looks up. Every import adds a "
                 "`MAIN` row and a `列印` row, each with the check before it in one "
                 "transaction, on both sides alike.%1")
                 .arg(lookedUpOnly.isEmpty()
                          ? QString()
                          : QStringLiteral(" %1: lookups alone, on `MOCTA` alone, without an "
                                           "index (the tests' TDS server keeps none).")
                                .arg(lookedUpOnly.join(QStringLiteral(", "))))
          << QString()
          << QStringLiteral(
                 "The floor: %1, the median round trip of one wake-up between two bare "
                 "threads (a mutex and a condition variable, %2 round trips timed around "
                 "the operations). The goal: at most one floor over the raw program for each "
                 "data source an operation reaches, one for a lookup (the ERP), three for an "
                 "import (the ERP, the product master, the print queue). The data layer's "
                 "hand-off alone, an empty call to a connection timed in turn with "
                 "the floor: %3, %4 floors.")
                 .arg(ms(floorMs))
                 .arg(floorRoundTrips)
                 .arg(ms(handOffMs))
                 .arg(floorMs > 0 ? handOffMs / floorMs : 0, 0, 'f', 1);
    return lines.join(QLatin1Char('\n'));
}

QString apartTable(const Results& results)
{
    QStringList lines{
        QStringLiteral("| Backend | Operation, apart | Rows | labelimport | raw program | "
                       "over raw | in floors apart |"),
        QStringLiteral("|---|---|---|---|---|---|---|")};
    for (const LatencyResult& r : results.apart)
        lines << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |")
                     .arg(r.backend, r.operation, rows(r.rows), ms(r.times.labelimport),
                          ms(r.times.raw), ms(r.times.labelimport - r.times.raw),
                          results.floorApartMs > 0
                              ? QString::number((r.times.labelimport - r.times.raw) /
                                                    results.floorApartMs,
                                                'f', 1)
                              : QStringLiteral("–"));
    lines << QString()
          << QStringLiteral(
                 "Operations as a clerk's come: each %1 after the one before, when every "
                 "thread of both sides has fallen asleep, so that the station's first call "
                 "wakes a sleeping thread, and no thread of one side still looks for work "
                 "while the other side runs. The floor apart: %2, the round trip of one "
                 "wake-up between two bare threads that have slept as long.")
                 .arg(ms(results.apartGapMs), ms(results.floorApartMs));
    return lines.join(QLatin1Char('\n'));
}

QString roundTripTable(const RoundTripResult& r)
{
    const int n = r.operations;
    QStringList lines{
        QStringLiteral("| %1, counted %2 | labelimport | raw program |")
            .arg(r.backend, r.countedAs),
        QStringLiteral("|---|---|---|"),
        QStringLiteral("| round trips per lookup | %1 | %2 |")
            .arg(perOperation(r.labelimportLookups.roundTrips, n),
                 perOperation(r.rawLookups.roundTrips, n)),
        QStringLiteral("| round trips per import (5 statements) | %1 | %2 |")
            .arg(perOperation(r.labelimportImports.roundTrips, n),
                 perOperation(r.rawImports.roundTrips, n)),
        QStringLiteral("| of which transaction control | %1 | %2 |")
            .arg(transactionControl(r.labelimportImports, n), transactionControl(r.rawImports, n)),
        QStringLiteral("| logins for %1 lookups and %1 imports | %2 | %3 |")
            .arg(n)
            .arg(r.labelimportLogins)
            .arg(r.rawLogins),
        QStringLiteral("| round trips of the first 2 lookups and 2 imports, logins included | "
                       "%1 | %2 |")
            .arg(r.labelimportStart.roundTrips)
            .arg(r.rawStart.roundTrips),
        QString(),
        QStringLiteral("The first 2 lookups and 2 imports by kind: labelimport %1; raw program "
                       "%2.")
            .arg(kinds(r.labelimportStart, 1), kinds(r.rawStart, 1)),
        QString(),
        QStringLiteral("By kind, per lookup: labelimport %1; raw program %2. Per import: "
                       "labelimport %3; raw program %4. Both sides run "
                       "`ProductKnown` and `AddProduct` in one transaction and "
                       "`QueueEntryExists` and `QueueLabels` in another, at serializable "
                       "isolation set once per connection.")
            .arg(kinds(r.labelimportLookups, n), kinds(r.rawLookups, n),
                 kinds(r.labelimportImports, n), kinds(r.rawImports, n))};
    return lines.join(QLatin1Char('\n'));
}

QString startupTable(const StartupResult& s)
{
    QStringList lines{
        QStringLiteral("| Start-up | labelimport | bare Qt window | difference |"),
        QStringLiteral("|---|---|---|---|"),
        QStringLiteral("| to an idle window | %1 | %2 | %3 |")
            .arg(ms(s.stationMs), ms(s.bareMs), ms(s.stationMs - s.bareMs)),
        QStringLiteral("| peak memory (max RSS) | %1 MiB | %2 MiB | %3 MiB |")
            .arg(s.stationMiB, 0, 'f', 1)
            .arg(s.bareMiB, 0, 'f', 1)
            .arg(s.stationMiB - s.bareMiB, 0, 'f', 1),
        QString(),
        QStringLiteral("Medians of %1 interleaved starts each (offscreen platform), from the "
                       "start of the process to the first idle moment after the first paint; "
                       "the bare window shows the station's Chinese texts in the same faces.")
            .arg(s.runs)};
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString markdown(const Results& results)
{
    QStringList parts;
    if (!results.latencies.isEmpty())
        parts << latencyTable(results.latencies, results.floorMs, results.floorRoundTrips,
                              results.handOffMs);
    if (!results.apart.isEmpty())
        parts << apartTable(results);
    for (const RoundTripResult& r : results.roundTrips)
        parts << roundTripTable(r);
    if (results.startup)
        parts << startupTable(*results.startup);
    return parts.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}
