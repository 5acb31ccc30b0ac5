/*
 * Measures the import under several concurrent stations, each a thread with its own data sources,
 * and then compares what each was told with the rows in the databases. Every thread does one
 * untimed import, waits at a shared barrier and works through its own lots, writing only to its
 * own log. After the threads are joined, the logs are merged into median, percentiles and
 * throughput, and the row counts decide what was lost or doubled.
 */
#include "Stations.h"

#include "BenchStation.h"
#include "Clock.h"
#include "Failure.h"
#include "ImportOnce.h"
#include "Statements.h"
#include "Timing.h"

#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Lot g of a run: "PA105" and g in four digits (month code 1, day 05, as the soak's).
QString lotNumber(int g)
{
    return QStringLiteral("PA105%1").arg(g, 4, 10, QLatin1Char('0'));
}

// Lots 2k and 2k + 1 share a product; with lots dealt out in turn, they go to two stations.
QString productName(int g)
{
    // Integer division pairs the lots: 6 and 7 both give "PP-ST0003".
    return QStringLiteral("PP-ST%1").arg(g / 2, 4, 10, QLatin1Char('0'));
}

// One station's data layer and the import's surroundings, without a window.
struct Station
{
    explicit Station(const Backend& b) : sources(b), context(sources) {}

    BenchSources sources;
    LastWordImport context; // context.last: the import's last word, or its failure's

    // Imports `lot`; its time in milliseconds.
    double import(const QString& lot, const Clock& clock)
    {
        context.last.clear();
        const auto start = std::chrono::steady_clock::now();
        try {
            ImportLotOnce({lot, QString()}, clock, context);
        } catch (const Failure& failure) {
            // An import that ends in a Failure still returns its time, so it counts in the median
            // and in the throughput.
            context.last = failure.message();
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }
};

// Lets every station go at once, when all are ready.
struct Start
{
    std::mutex mutex;
    std::condition_variable changed;
    int ready = 0;
    bool go = false;

    void arriveAndWait(int stations)
    {
        // The last station to arrive wakes the others. Waiting on the flag rather than on the
        // wake-up alone lets that last one pass straight through and ignores spurious wake-ups.
        std::unique_lock<std::mutex> lock(mutex);
        if (++ready == stations) {
            go = true;
            changed.notify_all();
        }
        changed.wait(lock, [&] { return go; });
    }
};

// What one station did: per timed lot its time and last word.
struct StationLog
{
    std::vector<double> ms;
    std::vector<std::pair<QString, QString>> told; // lot, last word (the untimed one too)
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank on the sorted values: for ten values and p = 0.9, 0.9 * 9 + 0.5 = 8.6 gives
    // index 8, the ninth smallest; p = 1 gives the largest.
    const auto i = static_cast<size_t>(p * double(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

QHash<QString, int> countRows(const QString& setting, const QString& table, const QString& column)
{
    QHash<QString, int> counts;
    for (const QStringList& row : readRows(setting, std::nullopt, table, {column}))
        ++counts[row.value(0).trimmed()];
    return counts;
}

} // namespace

StationsResult runStations(const Backend& backend, const QString& label, int stations,
                           int importsPerStation, std::chrono::milliseconds meanPause)
{
    resetDatabases(backend);
    // One more per station for the untimed import: 4 stations with 10 timed imports need 44 lots.
    const int lots = stations * (importsPerStation + 1);
    for (int g = 0; g < lots; ++g)
        addOrder(backend, lotNumber(g), productName(g), 100 + g % 900);

    const FixedClock clock(QDate(2026, 12, 28));
    Start start;
    std::vector<StationLog> logs(static_cast<size_t>(stations));
    std::chrono::steady_clock::time_point began, ended;
    std::mutex timesMutex;
    {
        std::vector<std::thread> threads;
        for (int s = 0; s < stations; ++s) {
            threads.emplace_back([&, s] {
                StationLog& log = logs[static_cast<size_t>(s)];
                QRandomGenerator pauses(static_cast<quint32>(s));
                Station station(backend);
                // Lot g goes to station g % stations: the untimed one first.
                station.import(lotNumber(s), clock);
                log.told.emplace_back(lotNumber(s), station.context.last);
                start.arriveAndWait(stations);
                {
                    std::lock_guard<std::mutex> lock(timesMutex);
                    // The first station through sets the start of the measured span; the default
                    // time point stands for not yet set.
                    if (began == std::chrono::steady_clock::time_point())
                        began = std::chrono::steady_clock::now();
                }
                for (int j = 1; j <= importsPerStation; ++j) {
                    // Round j deals one lot to each station, so no two share a lot: with 4
                    // stations, station 1 gets lot 9 in round 2.
                    const QString lot = lotNumber(j * stations + s);
                    // The upper bound of bounded is exclusive, so a mean of 50 ms gives 0 to 100
                    // ms. The pause lies outside the import's own time but inside the span that
                    // the throughput is taken over.
                    if (meanPause.count() > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(
                            pauses.bounded(int(2 * meanPause.count()) + 1)));
                    log.ms.push_back(station.import(lot, clock));
                    log.told.emplace_back(lot, station.context.last);
                }
                std::lock_guard<std::mutex> lock(timesMutex);
                ended = std::max(ended, std::chrono::steady_clock::now());
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }

    StationsResult result;
    result.backend = label;
    result.stations = stations;
    result.meanPause = meanPause;
    std::vector<double> all;
    for (const StationLog& log : logs)
        all.insert(all.end(), log.ms.begin(), log.ms.end());
    result.imports = int(all.size());
    result.medianMs = median(all);
    result.p90Ms = percentile(all, 0.9);
    result.slowestMs = percentile(all, 1.0);
    const double seconds = std::chrono::duration<double>(ended - began).count();
    result.importsPerSecond = seconds > 0 ? result.imports / seconds : 0;

    const QHash<QString, int> queued =
        countRows(backend.queue, QStringLiteral("列印"), QStringLiteral("LotNo"));
    const QHash<QString, int> products =
        countRows(backend.master, QStringLiteral("MAIN"), QStringLiteral("F01"));
    for (const StationLog& log : logs) {
        for (const auto& [lot, last] : log.told) {
            const int rows = queued.value(lot);
            // A lot told anything but success counts as failed whether or not it has a row; only a
            // success without a row is lost. Doubled rows count in either case. The first failure
            // is the first in station order, not in time.
            if (last != ImportMessages::Success) {
                ++result.failed;
                if (result.firstFailure.isEmpty())
                    result.firstFailure = QStringLiteral("%1: %2").arg(lot, last);
            } else if (rows == 0)
                ++result.lost;
            if (rows > 1)
                ++result.doubled;
        }
    }
    for (const int rows : products)
        result.doubled += rows > 1 ? 1 : 0;
    return result;
}
