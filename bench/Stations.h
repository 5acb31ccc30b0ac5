#pragma once

// Many stations on one server: the data layers of N stations in one process, each with its
// three data sources of its own and the import command's steps (ImportLotOnce), each on a
// thread of its own. Each station first imports one lot untimed (its connections open), then
// all start together and import their lots one after another: back to back, every clerk
// pressing the import at the same moment and again as soon as it answers, far more than a
// plant's clerks ask of a server; or with a pause before each import, at random between none
// and twice a mean, closer to a clerk's pace. Two stations at a time import lots of the same
// product, so that the product master's check and its insert meet another station's.
// Afterwards the rows are held against what each station was told.

#include "TestDatabases.h"

#include <QString>
#include <chrono>

struct StationsResult
{
    QString backend; // as the table names it
    int stations = 0;
    std::chrono::milliseconds meanPause{0}; // before each import; 0: back to back
    int imports = 0;                        // timed, over all stations
    double medianMs = 0;                    // per import
    double p90Ms = 0;                       // the 90th percentile
    double slowestMs = 0;                   // the slowest import
    double importsPerSecond = 0;
    int failed = 0;       // imports, each station's first among them, that ended otherwise than in
                          // the success message
    int doubled = 0;      // lots with more than one print-queue row, products with more
                          // than one product-master row
    int lost = 0;         // lots told a success that have no print-queue row
    QString firstFailure; // the words of the first failed import
};

/// Resets the databases of `backend`, adds the orders, runs `stations` stations of
/// `importsPerStation` timed imports each, with pauses of `meanPause` on average between
/// them, and checks the rows.
StationsResult runStations(const Backend& backend, const QString& label, int stations,
                           int importsPerStation,
                           std::chrono::milliseconds meanPause = std::chrono::milliseconds(0));
