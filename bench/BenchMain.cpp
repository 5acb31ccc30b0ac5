// labelimport-bench: the station's data layer against a raw program of our own on the
// driver's C API, at a clerk's pace and back to back; the round trips of both on PostgreSQL;
// many stations on one server; the station's start-up against a bare Qt window. Prints
// markdown tables, with the goals beside the figures, on standard output, progress on
// standard error. tools/bench.sh builds it and provides the databases.
//
//   labelimport-bench [--large ROWS] [--backends NAME,...] [--stations N,...]
//                     [--no-round-trips] [--no-startup] [--round-trips-only]
//
// --large: the larger table size (default 1000000; the smaller is 1000); --backends: some
// of postgresql, sqlite-odbc, sqlite-file, sqlserver-tds (default all four); --stations: the
// numbers of stations on one server, on PostgreSQL and on a shared SQLite file, each a run
// of its own (default 1,10,50; "0": none).
//
// The round trips of both sides are counted on the wire, by relays on loopback in front of
// the servers (RoundTrips.h), on the backends that have one.

#include "Floor.h"
#include "LabelimportSide.h"
#include "Report.h"
#include "RoundTrips.h"
#include "Startup.h"
#include "Stations.h"
#include "Workload.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int SmallRows = 1000;
constexpr int LookupPool = 200;  // orders 0 to 199 are looked up, never imported
constexpr int FloorBatch = 2000; // wake-up round trips timed before and after each comparison
constexpr int ApartLookups = 300;
// Imports apart, per side: with the imports above, the orders imported at 10³ rows stay
// within the table (each import takes an order of its own, from LookupPool on).
constexpr int ApartImports = 90;
constexpr std::chrono::microseconds ApartGap{2000}; // between operations apart
constexpr int StationImports = 200; // timed imports per run of stations, at least 10 each
constexpr std::chrono::milliseconds StationPause{1000}; // the mean pause of the paced run

struct BackendPlan
{
    const char* name;
    const char* label;
    int imports; // per side and table size; 0: lookups only, on the smaller table alone
};

const BackendPlan Plans[] = {
    {"postgresql", "PostgreSQL · psqlODBC", 300},
    {"sqlite-odbc", "SQLite · SQLite ODBC driver", 300},
    {"sqlite-file", "SQLite file · SQLite C API", 300},
    // The ERP alone, on the tests' TDS server, which holds its rows in memory and is filled
    // one insert at a time.
    {"sqlserver-tds", "ERP on the tests' TDS server · FreeTDS", 0},
};

void progress(const QString& text)
{
    std::fprintf(stderr, "bench: %s\n", qPrintable(text));
}

// Times of the floor and of the data layer's bare hand-off, in turn.
struct HandOffTimes
{
    std::vector<double> floor, handOff, floorApart;

    void measureApart()
    {
        const std::vector<double> times = wakeUpRoundTrips(ApartLookups, ApartGap);
        floorApart.insert(floorApart.end(), times.begin(), times.end());
    }

    void measure()
    {
        for (const bool handOff : {false, true}) {
            const std::vector<double> times =
                handOff ? handOffRoundTrips(FloorBatch) : wakeUpRoundTrips(FloorBatch);
            std::vector<double>& into = handOff ? this->handOff : floor;
            into.insert(into.end(), times.begin(), times.end());
        }
    }
};

// The floor and the bare hand-off are timed around each comparison, so that they meet the
// same load of a shared machine as the operations.
void measureBackend(const BackendPlan& plan, int largeRows, Results& all, HandOffTimes& handOffs)
{
    QList<LatencyResult>& results = all.latencies;
    const Backend backend = testBackend(QString::fromLatin1(plan.name));
    int imported = 0, looked = 0, size = SmallRows;
    const auto importOrder = [&] { return LookupPool + imported++; };
    const auto lookupOrder = [&] {
        const long long k = looked++;
        return static_cast<int>(size == SmallRows ? k % LookupPool : k * 7919 % size);
    };
    const Operation lookup = [](Side& side, int order) { side.lookup(order); };
    const Operation import = [](Side& side, int order) { side.import(order); };

    const bool imports = plan.imports > 0;
    for (const int rows :
         imports ? std::vector<int>{SmallRows, largeRows} : std::vector<int>{SmallRows}) {
        progress(QStringLiteral("%1: %2 rows in each table").arg(plan.label).arg(rows));
        if (rows == SmallRows)
            createTables(backend, rows);
        else
            growTables(backend, SmallRows, rows);
        size = rows;
        const std::unique_ptr<Side> labelimport = makeLabelimportSide(backend);
        const std::unique_ptr<Side> raw = makeRawSide(rawTargets(backend), rawStatements());
        compare(*labelimport, *raw, lookup, lookupOrder, 20); // connect, warm caches
        if (imports)
            compare(*labelimport, *raw, import, importOrder, 2);
        handOffs.measure();
        // A lookup reaches the ERP; an import the ERP, the product master and the print queue.
        results << LatencyResult{QString::fromUtf8(plan.label), QStringLiteral("lookup"), rows,
                                 compare(*labelimport, *raw, lookup, lookupOrder, 1000)};
        handOffs.measure();
        if (rows == SmallRows) {
            all.apart << LatencyResult{
                QString::fromUtf8(plan.label), QStringLiteral("lookup"), rows,
                compare(*labelimport, *raw, lookup, lookupOrder, ApartLookups, ApartGap)};
            if (imports)
                all.apart << LatencyResult{
                    QString::fromUtf8(plan.label), QStringLiteral("import (5 statements)"), rows,
                    compare(*labelimport, *raw, import, importOrder, ApartImports, ApartGap)};
            handOffs.measureApart();
        }
        if (!imports)
            continue;
        results << LatencyResult{QString::fromUtf8(plan.label),
                                 QStringLiteral("import (5 statements)"), rows,
                                 compare(*labelimport, *raw, import, importOrder, plan.imports)};
        handOffs.measure();
    }
    if (!imports)
        return;
    const auto [master, queue] = writtenRows(backend);
    if (master != largeRows + imported || queue != largeRows + imported)
        throw std::runtime_error(std::string(plan.name) + ": the imports did not write a row "
                                                          "to each table each");
}

// Each side's lookups and imports on `plan`'s backend, through relays that count the round
// trips on the wire.
RoundTripResult countRoundTrips(const BackendPlan& plan, int operations)
{
    progress(QStringLiteral("round trips: %1").arg(QString::fromUtf8(plan.label)));
    const Backend backend = testBackend(QString::fromLatin1(plan.name));
    createTables(backend, SmallRows);
    QTemporaryDir traces;
    WireCount wire(backend, traces.path().toStdString());
    int next = LookupPool;
    for (const bool rawSide : {false, true}) {
        const std::string name = rawSide ? "raw" : "labelimport";
        wire.phase(name + ":start");
        std::unique_ptr<Side> side = rawSide
                                         ? makeRawSide(rawTargets(wire.relayed()), rawStatements())
                                         : makeLabelimportSide(wire.relayed());
        for (int i = 0; i < 2; ++i) {
            side->lookup(i);
            side->import(next++);
        }
        wire.phase(name + ":lookup");
        for (int i = 0; i < operations; ++i)
            side->lookup(i % LookupPool);
        wire.phase(name + ":import");
        for (int i = 0; i < operations; ++i)
            side->import(next++);
        wire.phase(name + ":end");
        side.reset();
    }
    wire.phase("done");
    auto phases = wire.phases();
    RoundTripResult result;
    result.backend = QString::fromUtf8(plan.label);
    result.countedAs = QString::fromLatin1(plan.name) == QLatin1String("sqlite-odbc")
                           ? QStringLiteral("as the statements that SQLite ran for the driver")
                           : QStringLiteral("on the wire");
    result.operations = operations;
    result.labelimportLookups = phases["labelimport:lookup"];
    result.labelimportImports = phases["labelimport:import"];
    result.rawLookups = phases["raw:lookup"];
    result.rawImports = phases["raw:import"];
    result.labelimportStart = phases["labelimport:start"];
    result.rawStart = phases["raw:start"];
    for (const char* phase : {":start", ":lookup", ":import"}) {
        result.labelimportLogins += phases[std::string("labelimport") + phase].logins;
        result.rawLogins += phases[std::string("raw") + phase].logins;
    }
    return result;
}

// Whether the backend `name` is to be measured.
using Chosen = std::function<bool(const QString& name)>;

void measureStations(const Chosen& chosen, const QList<int>& counts, Results& results)
{
    const std::pair<const char*, const char*> shared[] = {
        {"postgresql", "PostgreSQL · psqlODBC"},
        {"sqlite-file", "shared SQLite files · SQLite C API"},
    };
    for (const auto& [name, label] : shared) {
        if (!chosen(QString::fromLatin1(name)))
            continue;
        const Backend backend = testBackend(QString::fromLatin1(name));
        for (const int stations : counts) {
            progress(QStringLiteral("%1: %2 stations").arg(QString::fromUtf8(label)).arg(stations));
            results.stations << runStations(backend, QString::fromUtf8(label), stations,
                                            std::max(10, StationImports / stations));
        }
        // The most stations once more, each importing about once a second.
        if (!counts.isEmpty()) {
            const int most = *std::max_element(counts.begin(), counts.end());
            progress(
                QStringLiteral("%1: %2 stations, paced").arg(QString::fromUtf8(label)).arg(most));
            results.stations << runStations(backend, QString::fromUtf8(label), most, 10,
                                            StationPause);
        }
    }
}

StartupResult measureStartup(int runs)
{
    progress(QStringLiteral("start-up: labelimport against a bare Qt window"));
    QTemporaryDir dir;
    const std::string log = dir.filePath(QStringLiteral("startup.log")).toStdString();
    const std::string programs[2] = {LABELIMPORT_STATION, LABELIMPORT_BARE_WINDOW};
    std::vector<double> ms[2], mib[2];
    for (int round = -1; round < runs; ++round) { // round -1 warms the caches up
        for (int k = 0; k < 2; ++k) {
            const int which = (round + 2 + k) % 2;
            const StartupRun run = runStartup(programs[which], LABELIMPORT_STARTUP_PROBE, log);
            if (round >= 0) {
                ms[which].push_back(run.ms);
                mib[which].push_back(run.peakMiB);
            }
        }
    }
    return {runs, median(ms[0]), median(ms[1]), median(mib[0]), median(mib[1])};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    try {
        int largeRows = 1000000;
        QStringList backends;
        QList<int> stations{1, 10, 50};
        bool roundTrips = true, startup = true, latencies = true;
        for (int i = 0; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--large") && i + 1 < args.size())
                largeRows = std::max(10 * SmallRows, args[++i].toInt());
            else if (args[i] == QLatin1String("--backends") && i + 1 < args.size())
                backends = args[++i].split(QLatin1Char(','));
            else if (args[i] == QLatin1String("--stations") && i + 1 < args.size()) {
                stations.clear();
                for (const QString& n : args[++i].split(QLatin1Char(',')))
                    if (n.toInt() > 0)
                        stations << n.toInt();
            } else if (args[i] == QLatin1String("--no-round-trips"))
                roundTrips = false;
            else if (args[i] == QLatin1String("--round-trips-only"))
                latencies = startup = false;
            else if (args[i] == QLatin1String("--no-startup"))
                startup = false;
            else
                throw std::runtime_error("unknown argument " + args[i].toStdString());
        }

        const Chosen chosen = [&backends](const QString& name) {
            return backends.isEmpty() || backends.contains(name);
        };
        Results results;
        HandOffTimes handOffs;
        for (const BackendPlan& plan : Plans) {
            if (latencies && chosen(QString::fromLatin1(plan.name)))
                measureBackend(plan, largeRows, results, handOffs);
        }
        if (!results.apart.isEmpty()) {
            results.apartGapMs = std::chrono::duration<double, std::milli>(ApartGap).count();
            results.floorApartMs = median(handOffs.floorApart);
        }
        results.floorRoundTrips = static_cast<int>(handOffs.floor.size());
        results.floorMs = median(handOffs.floor);
        results.handOffMs = median(handOffs.handOff);
        // The backends reached through ODBC (an SQLite file through SQLite's API has no wire
        // and no driver).
        for (const BackendPlan& plan : Plans) {
            const QString name = QString::fromLatin1(plan.name);
            if (roundTrips && name != QLatin1String("sqlite-file") && chosen(name))
                results.roundTrips << countRoundTrips(plan, 100);
        }
        if (latencies)
            measureStations(chosen, stations, results);
        if (startup)
            results.startup = measureStartup(10);
        std::fputs(markdown(results).toUtf8().constData(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
