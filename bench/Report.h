#pragma once

// The benchmark's results and their markdown tables, as the README shows them.

#include "RoundTrips.h"
#include "Stations.h"
#include "Timing.h"

#include <QList>
#include <QString>
#include <optional>

struct LatencyResult
{
    QString backend;   // as the table names it
    QString operation; // "lookup" or "import (5 statements)"
    int rows = 0;      // in each of the three tables when the run began
    Comparison times;
};

/// Per operation, as counted (RoundTrips.h: the relays, the TDS server's log, the SQLite ODBC
/// driver's trace) over `operations` lookups and as many imports on each side.
struct RoundTripResult
{
    QString backend;   // as the table names it
    QString countedAs; // "on the wire", or what counts where there is none
    int operations = 0;
    PhaseTraffic labelimportLookups, labelimportImports, rawLookups, rawImports;
    // The first two lookups and imports of each side, on connections it opens for them
    PhaseTraffic labelimportStart, rawStart;
    int labelimportLogins = 0, rawLogins = 0;
};

struct StartupResult
{
    int runs = 0;                                                  // per program
    double stationMs = 0, bareMs = 0, stationMiB = 0, bareMiB = 0; // medians
};

struct Results
{
    QList<LatencyResult> latencies;
    double floorMs = 0;      // median round trip of one wake-up between two bare threads
    int floorRoundTrips = 0; // timed
    double handOffMs = 0;    // median empty call to a connection, as many timed
    // Operations apart (Timing.h), as a clerk's come, and the floor taken the same way.
    QList<LatencyResult> apart;
    double apartGapMs = 0;
    double floorApartMs = 0;
    QList<RoundTripResult> roundTrips; // per backend with a wire
    QList<StationsResult> stations;
    std::optional<StartupResult> startup;
};

/// The tables, with the goals beside the figures and a line under each on how they were
/// taken.
QString markdown(const Results& results);
