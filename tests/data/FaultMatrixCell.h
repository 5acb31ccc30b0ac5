#pragma once

// One cell of the fault matrix: the import of one lot, as the station runs it (ImportLotOnce
// over three DataSources, its lookup and pairs one after another on one parked thread), with
// one step of one data source held (StepHold); and what the clerk was told, in order.

#include "StepHold.h"
#include "TestDatabases.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>

namespace Matrix {

extern const QString Lot;
extern const QString Product;
extern const QString MaybeWritten; // the line of a failure that may have written

/// The data source whose step is held.
enum class Target
{
    Erp,    // the order's lookup
    Master, // the product master's check and insert
    Queue,  // the print queue's check and insert
};

struct Cell
{
    Target target = Target::Queue;
    HoldPlan plan;
    bool readBack = false;     // the queue's first commit answer is lost: its read-back follows
    bool queued = false;       // the lot is in the print queue already: the pair writes nothing
    bool busyWaiter = false;   // the waiting thread is busy for 400 ms around the bound
    int runs = 1;              // imports run one after the other
    bool freshObjects = false; // each run on DataSources of its own, as the settings editor's
};

/// What one cell told the clerk, as "memo: ...", "error: ...", "information: ..." and
/// "failure: ..." (a thrown failure, the clerk's dialog), and what it left behind.
struct Outcome
{
    QStringList told;         // of the last run
    int refused = 0;          // runs refused by the cap (TooManyGivenUp)
    QString refusal;          // the cap's message
    std::size_t busyPeak = 0; // the park's busy threads after a run, at most
    bool reached = false;     // the held step was reached
};

/// Runs the cell against fresh databases, then releases every hold and waits until every
/// thread is back in the park. The DataSources are gone when it returns.
Outcome runCell(const Backend& backend, const Cell& cell);

/// The print queue's rows of the lot.
int queuedRows(const Backend& backend);

/// Whether another station can write both databases now: a unit on each that inserts and is
/// rolled back, within 1 s; empty when it can, else the failure.
QString writableProblem(const Backend& backend);

/// On PostgreSQL, the sessions on the three databases other than the watcher's own, asked
/// through one connection kept while the watcher lives: the connection of an earlier ask,
/// closed, lingers a moment as a session, which the next ask would count. None elsewhere.
class ServerSessions
{
public:
    explicit ServerSessions(const Backend& backend);
    ~ServerSessions();
    ServerSessions(const ServerSessions&) = delete;
    ServerSessions& operator=(const ServerSessions&) = delete;

    /// The sessions, and those of them idle in a transaction.
    std::pair<int, int> count();
    /// Those sessions, one a line: database, state, when it began, now, its last statement.
    QString report();

private:
    std::unique_ptr<FixtureSql> m_sql; // none where the backend is not PostgreSQL
};

} // namespace Matrix
