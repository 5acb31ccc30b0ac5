/*
 * Puts one import, or several in a row, through a fault. runCell() resets the databases, arms a
 * StepHold on one of three data sources, lets ImportLotOnce() work on them through Import, and
 * gathers in an Outcome what was told, refused and left running. It releases the hold before the
 * sources are destroyed, then waits for the shared ThreadPark to come back to its starting level.
 * The other functions look at the databases through connections of their own.
 */
#include "FaultMatrixCell.h"

#include "BoundedCall.h"
#include "Clock.h"
#include "DatabaseFailure.h"
#include "FixtureSql.h"
#include "ImportOnce.h"
#include "Statements.h"
#include "ThreadPark.h"

#include <QThread>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace Matrix {

const QString Lot = QStringLiteral("PA105A001");
const QString Product = QStringLiteral("PP-H500");
const QString MaybeWritten = QStringLiteral("資料可能已經寫入；重新查詢並匯入即可得知");

namespace {

const WaitBounds Bounds{1, 1};

// Shows nothing: it makes the wait keep the main thread's events flowing, as the window's
// does, and may keep that thread busy across the bound.
class Indicator : public WaitIndicator
{
public:
    explicit Indicator(bool busy) : m_busy(busy) {}
    // With the busy flag, the timer fires 800 ms into the wait and then sleeps 400 ms, so the
    // thread is blocked from about 800 to 1200 ms, across the one-second bound. It can fire only
    // while the wait processes events.
    void waitStarted(const WaitSubject&) override
    {
        if (m_busy)
            QTimer::singleShot(800, [] { QThread::msleep(400); });
    }
    void waitEnded() override {}

private:
    bool m_busy;
};

struct Sources
{
    Sources(const Backend& backend, WaitIndicator* indicator)
        : erp(QStringLiteral("ADOQuery1"), backend.erp, backend.erpPasswordSource(), Bounds,
              indicator),
          queue(QStringLiteral("ADOQuery2"), backend.queue, {}, Bounds, indicator),
          master(QStringLiteral("ADOQuery3"), backend.master, {}, Bounds, indicator)
    {
    }
    DataSource erp, queue, master;
};

class Import : public ImportOnSources
{
public:
    // The base class takes master before queue, while Sources holds queue before master; all are
    // DataSource, so a swap would still compile. The list is kept by reference and must outlive
    // the import.
    Import(Sources& sources, QStringList& told)
        : ImportOnSources(sources.erp, sources.master, sources.queue), m_told(told)
    {
    }
    void showMemo(const QString& product) override { m_told << QStringLiteral("memo: ") + product; }
    void showError(const QString& message) override
    {
        m_told << QStringLiteral("error: ") + message;
    }
    void showInformation(const QString& message) override
    {
        m_told << QStringLiteral("information: ") + message;
    }

private:
    QStringList& m_told;
};

DataSource& targetOf(Sources& sources, Target target)
{
    switch (target) {
    case Target::Erp:
        return sources.erp;
    case Target::Master:
        return sources.master;
    case Target::Queue:
        break;
    }
    return sources.queue;
}

void queueOnce(const Backend& backend)
{
    DataSource queue(QStringLiteral("ADOQuery2"), backend.queue);
    QueueLabels(queue, Product, Lot, QStringLiteral("2026/12/28"), QStringLiteral("2027/03/28"),
                QStringLiteral("69"));
}

} // namespace

Outcome runCell(const Backend& backend, const Cell& cell)
{
    resetDatabases(backend);
    addOrder(backend, Lot, Product, 3600.0);
    if (cell.queued)
        queueOnce(backend);
    // Taken after the set-up, so that threads still busy from earlier work are not counted against
    // this cell.
    const std::size_t baseline = ThreadPark::shared().busy();

    Outcome outcome;
    StepHold hold(cell.plan);
    Indicator indicator(cell.busyWaiter);
    const FixedClock clock(QDate(2026, 12, 28));
    {
        // Declared after the hold and the indicator, which the sources use, and so destroyed
        // before them. With fresh objects, three runs make three sets, all kept to the end of the
        // block; otherwise the first set serves every run.
        std::vector<std::unique_ptr<Sources>> made;
        for (int run = 0; run < cell.runs; ++run) {
            if (made.empty() || cell.freshObjects) {
                made.push_back(std::make_unique<Sources>(backend, &indicator));
                targetOf(*made.back(), cell.target).setFaults(hold.faults(cell.readBack));
            }
            outcome.told.clear();
            Import import(*made.back(), outcome.told);
            try {
                // A refusal has its own handler, ahead of the one for Failure, so that it is
                // counted as well as told. Neither handler ends the loop.
                ImportLotOnce({Lot, QString()}, clock, import);
            } catch (const TooManyGivenUp& failure) {
                ++outcome.refused;
                outcome.refusal = failure.message();
                outcome.told << QStringLiteral("failure: ") + failure.message();
            } catch (const Failure& failure) {
                outcome.told << QStringLiteral("failure: ") + failure.message();
            }
            const std::size_t busy = ThreadPark::shared().busy(); // may be below the baseline
            // The counts are unsigned, so a plain difference could wrap round. With a baseline of
            // 2, 5 busy threads give 3, and 1 gives 0.
            outcome.busyPeak = std::max(outcome.busyPeak, busy > baseline ? busy - baseline : 0);
        }
        outcome.reached = hold.reached();
        hold.release(); // every late answer lands
    }
    // The test checks that they are back; this only waits for them.
    (void)QTest::qWaitFor([&] { return ThreadPark::shared().busy() <= baseline; }, 15000);
    return outcome;
}

int queuedRows(const Backend& backend)
{
    const QList<QStringList> rows =
        readRows(backend.queue, std::nullopt, QStringLiteral("列印"), {QStringLiteral("LotNo")});
    return int(std::count(rows.begin(), rows.end(), QStringList{Lot}));
}

QString writableProblem(const Backend& backend)
{
    try {
        DataSource queue(QStringLiteral("ADOQuery2"), backend.queue, {}, Bounds);
        queue.atomically(
            [](Session& s) {
                QueueLabels(s, QStringLiteral("probe"), QStringLiteral("probe"),
                            QStringLiteral("2026/12/28"), QStringLiteral("2027/03/28"),
                            QStringLiteral("1"));
                return false; // rolled back
            },
            [](Session&) { return false; });
        DataSource master(QStringLiteral("ADOQuery3"), backend.master, {}, Bounds);
        master.atomically(
            [](Session& s) {
                AddProduct(s, QStringLiteral("probe"), QStringLiteral("probe"),
                           QStringLiteral("2026/12/28"), QStringLiteral("2027/03/28"),
                           QStringLiteral("P"), QStringLiteral("5"));
                return false;
            },
            [](Session&) { return false; });
    } catch (const Failure& failure) {
        return failure.message();
    }
    return {};
}

namespace {

// The sessions of the station's three databases but the asker's own.
const QString OtherSessions =
    QStringLiteral("datname IN ('%1', '%2', '%3') AND pid <> pg_backend_pid() AND "
                   "backend_type = 'client backend'");

QString otherSessions()
{
    // The three-argument form of arg() fills all places in one pass, so a database name that
    // itself held %2 would not be filled in again.
    return OtherSessions.arg(qEnvironmentVariable("LABELIMPORT_TEST_PG_ERP_DB"),
                             qEnvironmentVariable("LABELIMPORT_TEST_PG_QUEUE_DB"),
                             qEnvironmentVariable("LABELIMPORT_TEST_PG_MASTER_DB"));
}

} // namespace

ServerSessions::ServerSessions(const Backend& backend)
{
    if (!backend.erpPassword)
        return;
    // pg_stat_activity covers the whole server, so one connection to the queue's database can
    // watch all three. For another kind of database it is dropped again, and count() and report()
    // then give zeros and an empty text.
    m_sql = std::make_unique<FixtureSql>(backend.queue);
    if (!m_sql->isPostgres())
        m_sql.reset();
}

// Defaulted here because deleting through the unique_ptr needs the complete type of FixtureSql,
// which is included above.
ServerSessions::~ServerSessions() = default;

QString ServerSessions::report()
{
    if (!m_sql)
        return QString();
    QStringList lines;
    const auto rows =
        m_sql->rows(QStringLiteral("SELECT datname, state, backend_start, now(), query FROM "
                                   "pg_stat_activity WHERE ") +
                        otherSessions(),
                    QStringLiteral("NULL"));
    for (const QStringList& row : rows)
        lines << row.join(QLatin1String(" | "));
    return lines.join(QLatin1Char('\n'));
}

std::pair<int, int> ServerSessions::count()
{
    if (!m_sql)
        return {0, 0};
    const QString databases = otherSessions();
    const auto count = [&](const QString& where) {
        return m_sql
            ->rows(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE ") + where,
                   QString())
            .value(0)
            .value(0)
            .toInt();
    };
    // The pattern also takes in 'idle in transaction (aborted)'. The two counts come from separate
    // statements, so a session may change its state between them.
    return {count(databases),
            count(databases + QStringLiteral(" AND state LIKE 'idle in transaction%'"))};
}

} // namespace Matrix
