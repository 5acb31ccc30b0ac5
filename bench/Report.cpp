/*
 * Turns the benchmark's figures into one markdown text. markdown() calls one function per kind of
 * result; each collects its lines in a QStringList, the table first and the explanatory paragraph
 * after it, and joins them with line breaks. The small helpers at the top format times, row counts
 * and counts per operation alike across the tables. The goal constants go into both the printed
 * text and the verdicts beside the figures, so the two can't drift apart.
 */
#include "Report.h"

#include <QStringList>
#include <algorithm>

namespace {

// Three decimals below 10, one from there on: 0.1234 gives "0.123 ms" and 12.34 gives "12.3 ms". A
// negative difference counts as below 10, so -25 prints as "-25.000 ms".
QString ms(double value)
{
    return QStringLiteral("%1 ms").arg(value, 0, 'f', value < 10 ? 3 : 1);
}

// Writes an exact power of ten from 100 up with a superscript, so 100000 becomes 10⁵; other counts
// stay in plain digits, such as 10, 2500 or 0.
QString rows(int count)
{
    int power = 0;
    for (int n = count; n >= 10 && n % 10 == 0; n /= 10)
        ++power;
    // Each superscript is one UTF-16 unit, so the power serves as the index. It stays within 0 to
    // 9, since the largest power of ten in a 32-bit int is 10⁹.
    static const QString superscripts = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    // Trailing zeros alone don't make a power of ten: for 2500 the text rebuilt from power 2 is
    // "100", which differs, so the plain number is returned.
    if (power < 2 || QString::number(count) != QLatin1Char('1') + QString(power, QLatin1Char('0')))
        return QString::number(count);
    return QStringLiteral("10") + superscripts.at(power);
}

// Three significant digits, without trailing zeros: 10 round trips over 4 operations give "2.5",
// 20 over 10 give "2". Zero operations give a dash instead of a division by zero.
QString perOperation(int count, int operations)
{
    return operations > 0 ? QString::number(double(count) / operations, 'g', 3)
                          : QStringLiteral("–");
}

// The round trips of transaction control per operation, with their kinds:
// "4 (2 BEGIN, 2 COMMIT)".
QString transactionControl(const PhaseTraffic& phase, int operations)
{
    // Adds up the undivided counts and divides once at the end, so the total carries no rounding
    // from the parts. With 20 BEGIN, 20 COMMIT and 10 operations the parts read 2 and 2 and the
    // total is 40 / 10 = 4.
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

// Goes through the std::map, so the kinds come in the byte order of their names. With 1 for
// `operations` the counts come out undivided.
QString kinds(const PhaseTraffic& phase, int operations)
{
    QStringList parts;
    for (const auto& [kind, n] : phase.kinds)
        parts << QStringLiteral("%1 %2").arg(perOperation(n, operations),
                                             QString::fromStdString(kind));
    return parts.join(QStringLiteral(", "));
}

constexpr double GoalOverRawMs = 0.1;     // per command at a clerk's pace
constexpr int GoalStations = 50;          // stations on one server
constexpr double GoalStationsP90Ms = 100; // the 90th percentile import with that many

QString mark(bool met)
{
    return met ? QStringLiteral("✓") : QStringLiteral("✗");
}

QString latencyTable(const QList<LatencyResult>& latencies, double floorMs, int floorRoundTrips,
                     double handOffMs)
{
    QStringList lines{QStringLiteral("| Backend | Command, back to back | Rows | labelimport | "
                                     "raw program | over raw |"),
                      QStringLiteral("|---|---|---|---|---|---|")};
    QStringList lookedUpOnly; // backends with lookups and no import
    for (const LatencyResult& r : latencies) {
        // Searches the whole list, not only the rows so far, for an operation other than a lookup.
        // The contains() test comes first so that a backend measured at several row counts is
        // named once in the note below.
        if (!lookedUpOnly.contains(r.backend) &&
            std::none_of(latencies.begin(), latencies.end(), [&](const LatencyResult& other) {
                return other.backend == r.backend && other.operation != QLatin1String("lookup");
            }))
            lookedUpOnly << r.backend;
        lines << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                     .arg(r.backend, r.operation, rows(r.rows), ms(r.times.labelimport),
                          ms(r.times.raw), ms(r.times.labelimport - r.times.raw));
    }
    // The empty line ends the table; without it markdown would take the paragraph for another
    // table row. The note on lookups alone vanishes when lookedUpOnly is empty, because its marker
    // is then filled with an empty string.
    lines << QString()
          << QStringLiteral(
                 "Medians of single commands on kept connections, each right after the one "
                 "before, the two sides interleaved command by command; rows: in each of "
                 "`MOCTA`, `MAIN` and `列印`, indexed on the columns the station looks up. "
                 "Every import adds a `MAIN` row and a `列印` row, each with the check before "
                 "it in one transaction, on both sides alike.%1")
                 .arg(lookedUpOnly.isEmpty()
                          ? QString()
                          : QStringLiteral(" %1: lookups alone, on `MOCTA` alone, without an "
                                           "index (the tests' TDS server keeps none).")
                                .arg(lookedUpOnly.join(QStringLiteral(", "))))
          << QString()
          << QStringLiteral(
                 "For reference, not a goal: the floor, %1, the median round trip of one "
                 "wake-up between two bare threads (a mutex and a condition variable, %2 "
                 "round trips timed around the commands); the data layer's hand-off alone, "
                 "an empty call to a connection timed in turn with the floor, %3.")
                 .arg(ms(floorMs))
                 .arg(floorRoundTrips)
                 .arg(ms(handOffMs));
    return lines.join(QLatin1Char('\n'));
}

QString apartTable(const Results& results)
{
    QStringList lines{
        QStringLiteral("| Backend | Command, at a clerk's pace | Rows | labelimport | "
                       "raw program | over raw (goal ≤ %1 ms) |")
            .arg(GoalOverRawMs),
        QStringLiteral("|---|---|---|---|---|---|")};
    for (const LatencyResult& r : results.apart) {
        // The verdict uses the unrounded difference: 0.1004 shows as "0.100 ms" and still gets the
        // ✗. Where labelimport is the faster side the difference is negative and meets the goal.
        const double over = r.times.labelimport - r.times.raw;
        lines << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 %7 |")
                     .arg(r.backend, r.operation, rows(r.rows), ms(r.times.labelimport),
                          ms(r.times.raw), ms(over), mark(over <= GoalOverRawMs));
    }
    lines << QString()
          << QStringLiteral(
                 "Commands apart: each %1 after the one before, when every thread of both "
                 "sides has fallen asleep, as between a clerk's commands, which come seconds "
                 "apart. For reference: the floor apart, %2, the round trip of one wake-up "
                 "between two bare threads that have slept as long.")
                 .arg(ms(results.apartGapMs), ms(results.floorApartMs));
    return lines.join(QLatin1Char('\n'));
}

// "equal ✓" when the station's count is the raw program's.
// The goal: no round trip more than the raw program's.
QString equalGoal(int labelimport, int raw)
{
    // Compares the whole counts, not the rounded figures in the cells: 1001 against 1000 over 1000
    // operations shows 1 on both sides and still reads "more ✗".
    if (labelimport == raw)
        return QStringLiteral("equal ✓");
    return labelimport < raw ? QStringLiteral("fewer ✓") : QStringLiteral("more ✗");
}

QString roundTripTable(const RoundTripResult& r)
{
    const int n = r.operations;
    // Logins and the first commands stand as plain totals, hence the 1 passed to kinds() for the
    // latter. The transaction control row has no verdict, because it is a part of the import row
    // above it. In the logins row one arg() call fills both places of %1.
    QStringList lines{
        QStringLiteral("| %1, counted %2 | labelimport | raw program | goal: no more |")
            .arg(r.backend, r.countedAs),
        QStringLiteral("|---|---|---|---|"),
        QStringLiteral("| round trips per lookup | %1 | %2 | %3 |")
            .arg(perOperation(r.labelimportLookups.roundTrips, n),
                 perOperation(r.rawLookups.roundTrips, n),
                 equalGoal(r.labelimportLookups.roundTrips, r.rawLookups.roundTrips)),
        QStringLiteral("| round trips per import (5 statements) | %1 | %2 | %3 |")
            .arg(perOperation(r.labelimportImports.roundTrips, n),
                 perOperation(r.rawImports.roundTrips, n),
                 equalGoal(r.labelimportImports.roundTrips, r.rawImports.roundTrips)),
        QStringLiteral("| of which transaction control | %1 | %2 | |")
            .arg(transactionControl(r.labelimportImports, n), transactionControl(r.rawImports, n)),
        QStringLiteral("| logins for %1 lookups and %1 imports | %2 | %3 | %4 |")
            .arg(n)
            .arg(r.labelimportLogins)
            .arg(r.rawLogins)
            .arg(equalGoal(r.labelimportLogins, r.rawLogins)),
        QStringLiteral("| round trips of the first 2 lookups and 2 imports, logins included | "
                       "%1 | %2 | %3 |")
            .arg(r.labelimportStart.roundTrips)
            .arg(r.rawStart.roundTrips)
            .arg(equalGoal(r.labelimportStart.roundTrips, r.rawStart.roundTrips)),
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

QString stationsTable(const QList<StationsResult>& stations)
{
    QStringList lines{
        QStringLiteral("| Backend | Stations | Pace | Imports | median | 90th percentile | "
                       "slowest | imports/s | failed | doubled rows | lost rows |"),
        QStringLiteral("|---|---|---|---|---|---|---|---|---|---|---|")};
    QStringList failures;
    for (const StationsResult& r : stations) {
        // The pause lies between zero and twice its mean, so the upper end is computed from
        // meanPause: 2500 milliseconds give "0–5 s apart". A mean of zero stands for no pause.
        const QString pace =
            r.meanPause.count() > 0
                ? QStringLiteral("0–%1 s apart").arg(2 * r.meanPause.count() / 1000.0)
                : QStringLiteral("back to back");
        // Only a row with exactly GoalStations stations carries the goal, and a 90th percentile
        // equal to the limit misses it. For other rows the empty string still fills its marker, so
        // the later figures stay in their columns.
        const QString goal = r.stations == GoalStations
                                 ? QStringLiteral(" (goal < %1 ms %2)")
                                       .arg(GoalStationsP90Ms)
                                       .arg(mark(r.p90Ms < GoalStationsP90Ms))
                                 : QString();
        // Each arg() fills the lowest marker left, so the order of the calls must follow the
        // columns; the call with four strings takes %5 to %8 at once. A new column means
        // renumbering the markers behind it.
        lines << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6%7 | %8 | %9 | %10 | %11 | %12 |")
                     .arg(r.backend)
                     .arg(r.stations)
                     .arg(pace)
                     .arg(r.imports)
                     .arg(ms(r.medianMs), ms(r.p90Ms), goal, ms(r.slowestMs))
                     .arg(r.importsPerSecond, 0, 'f', 0)
                     .arg(r.failed)
                     .arg(r.doubled)
                     .arg(r.lost);
        // Keeps the first line of the message, since the failures are joined into a single line
        // below the table.
        if (!r.firstFailure.isEmpty())
            failures << QStringLiteral("%1, %2 stations: %3")
                            .arg(r.backend)
                            .arg(r.stations)
                            .arg(r.firstFailure.section(QLatin1Char('\n'), 0, 0));
    }
    lines << QString()
          << QStringLiteral(
                 "Stations' data layers in one process, each with its own three connections "
                 "and the import command's steps, on a thread of its own; after one import "
                 "each, untimed, all start together and import their own lots, back to back "
                 "(every clerk pressing the import at once, and again as soon as it answers), "
                 "or after a pause picked at random in the range shown. Two stations at a time "
                 "import lots of one "
                 "product. Doubled rows: lots with more than one `列印` row, products with more "
                 "than one `MAIN` row; lost rows: lots told a success without a `列印` row. "
                 "The goal: with %1 stations, the 90th percentile import under %2 ms.")
                 .arg(GoalStations)
                 .arg(GoalStationsP90Ms);
    if (!failures.isEmpty())
        lines << QString()
              << QStringLiteral("First failures: ") + failures.join(QStringLiteral("; "));
    return lines.join(QLatin1Char('\n'));
}

QString startupTable(const StartupResult& s)
{
    QStringList lines{
        QStringLiteral("| Start-up | labelimport | bare Qt window | difference |"),
        QStringLiteral("|---|---|---|---|"),
        QStringLiteral("| to an idle window | %1 | %2 | %3 |")
            .arg(ms(s.stationMs), ms(s.bareMs), ms(s.stationMs - s.bareMs)),
        QStringLiteral("| peak memory (VmHWM) | %1 MiB | %2 MiB | %3 MiB |")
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

// Puts the sections in a fixed order, commands apart first, and skips a kind of result that is
// empty, so a partial run gives just its own tables. With no results at all the text is a single
// line break.
QString markdown(const Results& results)
{
    QStringList parts;
    if (!results.apart.isEmpty())
        parts << apartTable(results);
    if (!results.latencies.isEmpty())
        parts << latencyTable(results.latencies, results.floorMs, results.floorRoundTrips,
                              results.handOffMs);
    for (const RoundTripResult& r : results.roundTrips)
        parts << roundTripTable(r);
    if (!results.stations.isEmpty())
        parts << stationsTable(results.stations);
    if (results.startup)
        parts << startupTable(*results.startup);
    return parts.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}
