// The fault matrix: the import of one lot on every backend, with one step of one data source
// held as a slow server holds it (before it happens, or after, its answer late), answered
// in the bound, just after it, in the grace, after it or never, its cancel answered at once,
// late or never, the pair writing or finding its row, the waiting thread free or busy. In
// every cell, once every late answer has landed: what the clerk was told agrees with the
// rows, no transaction or lock is left, the threads and server sessions are back, and Memo1
// shows a new product before the import's last word. Bounds of 1 s keep it quick.

#include "FaultMatrixCell.h"
#include "ImportSteps.h"
#include "ThreadPark.h"

#include <QtTest>

using namespace Matrix;
using Timing = HoldPlan::Timing;
using Cancel = HoldPlan::Cancel;

namespace {

constexpr HoldPlan::When Before = HoldPlan::Before;
constexpr HoldPlan::When After = HoldPlan::After;

const QString NoAnswer = QStringLiteral("資料庫在 1 秒內沒有回應");
// Made when used: the import's messages are other statics.
QString success()
{
    return QStringLiteral("information: ") + ImportMessages::Success;
}

QString duplicate()
{
    return QStringLiteral("error: ") + ImportMessages::Duplicate;
}

// What the clerk must be told, beyond agreeing with the rows.
enum class Told
{
    Success,   // the success message, one row
    Duplicate, // the duplicate dialog
    Failure,   // a failure naming the bound, no row
    Maybe,     // a failure with the line saying the row may be there
    Refused,   // the last run was refused by the cap
};

Cell cell(Target target, ConnectionStep step, HoldPlan::When when, Timing timing, Cancel cancel,
          int occurrence = 1)
{
    Cell c;
    c.target = target;
    c.plan = {step, occurrence, when, timing, cancel};
    return c;
}

Cell busy(Cell c)
{
    c.busyWaiter = true;
    return c;
}

Cell queued(Cell c)
{
    c.queued = true;
    return c;
}

Cell readBack(Cell c)
{
    c.readBack = true;
    return c;
}

Cell repeated(Cell c, int runs, bool freshObjects)
{
    c.runs = runs;
    c.freshObjects = freshObjects;
    return c;
}

} // namespace

Q_DECLARE_METATYPE(Cell)
Q_DECLARE_METATYPE(Told)

class TestFaultMatrix : public QObject
{
    Q_OBJECT

private slots:
    void cells_data();
    void cells();
};

void TestFaultMatrix::cells_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<Told>("told");
    QTest::addColumn<QString>("words"); // what the last message also holds, when not empty
    QTest::addColumn<int>("refused");   // runs refused by the cap

    using S = ConnectionStep;
    const auto Q = Target::Queue;
    const QString cancelled = CancelledWords;
    const QString restart = QStringLiteral("重新啟動本程式即可清除");
    struct Row
    {
        const char* name;
        Cell cell;
        Told told;
        QString words;
        int refused;
    };
    const QList<Row> rows = {
        {"login answered in its bound",
         cell(Q, S::Login, Before, Timing::InBound, Cancel::AtOnce),
         Told::Success,
         {},
         0},
        {"break 4: login 1 ms late, waiting thread busy: no step after it",
         busy(cell(Q, S::Login, After, Timing::Past1ms, Cancel::AtOnce)),
         Told::Failure,
         {},
         0},
        {"login never answered, its cancel never returns",
         cell(Q, S::Login, Before, Timing::Never, Cancel::Never),
         Told::Failure,
         {},
         0},
        {"begin 40 ms late",
         cell(Q, S::Begin, Before, Timing::Past40ms, Cancel::AtOnce),
         Told::Failure,
         {},
         0},
        {"begin answered in the grace, its cancel late",
         cell(Q, S::Begin, After, Timing::InGrace, Cancel::Late),
         Told::Failure,
         {},
         0},
        {"break 10: check cancelled at the bound: the driver's words and the bound",
         cell(Q, S::Select, Before, Timing::InGrace, Cancel::AtOnce), Told::Failure, cancelled, 0},
        {"check answered 1 ms late, waiting thread busy",
         busy(cell(Q, S::Select, After, Timing::Past1ms, Cancel::AtOnce)),
         Told::Failure,
         {},
         0},
        {"check never answered, its cancel never returns",
         cell(Q, S::Select, Before, Timing::Never, Cancel::Never),
         Told::Failure,
         {},
         0},
        {"insert answered in its bound",
         cell(Q, S::Execute, Before, Timing::InBound, Cancel::AtOnce),
         Told::Success,
         {},
         0},
        {"insert cancelled at the bound",
         cell(Q, S::Execute, Before, Timing::Never, Cancel::AtOnce), Told::Failure, cancelled, 0},
        {"insert done, answer 40 ms late, waiting thread busy",
         busy(cell(Q, S::Execute, After, Timing::Past40ms, Cancel::AtOnce)),
         Told::Failure,
         {},
         0},
        {"break 1: insert done while its cancel is on its way: not written",
         cell(Q, S::Execute, After, Timing::InGrace, Cancel::Late),
         Told::Failure,
         {},
         0},
        {"break 2: insert done, its cancel never returns: given up",
         cell(Q, S::Execute, After, Timing::InGrace, Cancel::Never),
         Told::Failure,
         {},
         0},
        {"insert held past the grace, its cancel late",
         cell(Q, S::Execute, Before, Timing::PastGrace, Cancel::Late), Told::Failure, cancelled, 0},
        {"commit answered in its bound",
         cell(Q, S::Commit, Before, Timing::InBound, Cancel::AtOnce),
         Told::Success,
         {},
         0},
        {"commit done, answer 1 ms late",
         cell(Q, S::Commit, After, Timing::Past1ms, Cancel::AtOnce),
         Told::Success,
         {},
         0},
        {"commit done, answer never: read back",
         cell(Q, S::Commit, After, Timing::Never, Cancel::AtOnce),
         Told::Success,
         {},
         0},
        {"commit done, its cancel late",
         cell(Q, S::Commit, After, Timing::InGrace, Cancel::Late),
         Told::Success,
         {},
         0},
        {"commit cancelled before it happened",
         cell(Q, S::Commit, Before, Timing::Never, Cancel::AtOnce), Told::Failure, cancelled, 0},
        {"break 6: commit given up while still running: it may land",
         cell(Q, S::Commit, Before, Timing::PastGrace, Cancel::Never),
         Told::Maybe,
         {},
         0},
        {"read-back answered",
         readBack(cell(Q, S::Select, Before, Timing::InBound, Cancel::AtOnce, 2)),
         Told::Success,
         {},
         0},
        {"break 6: read-back fails: its words kept",
         readBack(cell(Q, S::Select, Before, Timing::Never, Cancel::AtOnce, 2)), Told::Maybe,
         cancelled, 0},
        {"queued: check answered in its bound",
         queued(cell(Q, S::Select, Before, Timing::InBound, Cancel::AtOnce)),
         Told::Duplicate,
         {},
         0},
        {"queued: check answered in the grace",
         queued(cell(Q, S::Select, After, Timing::InGrace, Cancel::AtOnce)),
         Told::Failure,
         {},
         0},
        {"break 6: queued, commit's answer never comes: the duplicate dialog",
         queued(cell(Q, S::Commit, After, Timing::Never, Cancel::AtOnce)),
         Told::Duplicate,
         {},
         0},
        {"lookup cancelled at the bound",
         cell(Target::Erp, S::Select, Before, Timing::Never, Cancel::AtOnce), Told::Failure,
         cancelled, 0},
        {"lookup 40 ms late, waiting thread busy: answered in the grace",
         busy(cell(Target::Erp, S::Select, After, Timing::Past40ms, Cancel::AtOnce)),
         Told::Success,
         {},
         0},
        {"break 2: five lookups whose cancels never return",
         repeated(cell(Target::Erp, S::Select, After, Timing::InGrace, Cancel::Never, 0), 5, false),
         Told::Refused, restart, 5 - DataSource::MaxGivenUp},
        {"break 3: ten runs on objects of their own, server silent",
         repeated(cell(Target::Erp, S::Login, Before, Timing::Never, Cancel::Never, 0), 10, true),
         Told::Refused, restart, 10 - DataSource::MaxGivenUp},
        {"product's commit done, its cancel never returns: read back, the queue follows",
         cell(Target::Master, S::Commit, After, Timing::InGrace, Cancel::Never),
         Told::Success,
         {},
         0},
        {"product's commit given up while still running: the queue not reached",
         cell(Target::Master, S::Commit, Before, Timing::PastGrace, Cancel::Never),
         Told::Maybe,
         {},
         0},
        {"break 8: new product's insert fails: Memo1 shows it all the same",
         cell(Target::Master, S::Execute, Before, Timing::Never, Cancel::AtOnce), Told::Failure,
         cancelled, 0},
    };
    // LABELIMPORT_MATRIX_BACKEND, when set, names the one backend whose cells run: ctest runs
    // the matrix once per backend, each run in a test environment of its own.
    const QString only = qEnvironmentVariable("LABELIMPORT_MATRIX_BACKEND");
    const QList<Backend> backends = only.isEmpty() ? testBackends() : QList{testBackend(only)};
    for (const Backend& backend : backends) {
        for (const Row& row : rows)
            QTest::addRow("%s: %s", qPrintable(backend.name), row.name)
                << backend << row.cell << row.told << row.words << row.refused;
    }
}

void TestFaultMatrix::cells()
{
    const QString Success = success();
    const QString Duplicate = duplicate();
    QFETCH(Backend, backend);
    QFETCH(Cell, cell);
    QFETCH(Told, told);
    QFETCH(QString, words);
    QFETCH(int, refused);

    const Outcome outcome = runCell(backend, cell);
    QVERIFY(outcome.reached || cell.queued);
    const QString last = outcome.told.value(outcome.told.size() - 1);
    qInfo("%s", qPrintable(outcome.told.join(QLatin1String(" | "))));
    const int rows = queuedRows(backend);

    // Agreement, once every late answer has landed.
    const bool failed = last.startsWith(QLatin1String("failure: "));
    const bool maybe = failed && last.contains(MaybeWritten);
    if (cell.queued) {
        QCOMPARE(rows, 1);
        QVERIFY2(last != Success, qPrintable(last));
    } else {
        QVERIFY2(last != Duplicate, qPrintable(last));
        if (last == Success || (failed && !maybe))
            QCOMPARE(rows, last == Success ? 1 : 0);
        QVERIFY(rows <= 1);
    }
    if (failed && outcome.refusal.isEmpty())
        QVERIFY2(last.contains(NoAnswer), qPrintable(last));

    // What this cell must tell.
    switch (told) {
    case Told::Success:
        QCOMPARE(last, Success);
        break;
    case Told::Duplicate:
        QCOMPARE(last, Duplicate);
        break;
    case Told::Failure:
        QVERIFY2(failed && !maybe, qPrintable(last));
        break;
    case Told::Maybe:
        QVERIFY2(maybe, qPrintable(last));
        break;
    case Told::Refused:
        QVERIFY2(failed && last.endsWith(outcome.refusal), qPrintable(last));
        break;
    }
    if (!words.isEmpty())
        QVERIFY2(last.contains(words), qPrintable(last));
    QCOMPARE(outcome.refused, refused);
    // The cap holds: each connection given up pins its thread and its cancel's.
    QVERIFY2(outcome.busyPeak <= std::size_t(2 * DataSource::MaxGivenUp + 1),
             qPrintable(QString::number(outcome.busyPeak)));

    // Memo1: a new product shows once its check found it missing (the lookup answered),
    // before the last word.
    const QString memo = QStringLiteral("memo: ") + Product;
    const bool checked = cell.target != Target::Erp || !failed;
    QCOMPARE(outcome.told.count(memo), checked ? 1 : 0);
    if (checked)
        QCOMPARE(outcome.told.first(), memo);

    // Nothing left open: the threads are parked, no session stays, another station writes.
    QTRY_COMPARE_WITH_TIMEOUT(ThreadPark::shared().busy(), std::size_t(0), 10000);
    ServerSessions sessions(backend);
    QTRY_VERIFY2_WITH_TIMEOUT(sessions.count() == std::make_pair(0, 0),
                              qPrintable(sessions.report()), 5000);
    QCOMPARE(writableProblem(backend), QString());
}

QTEST_GUILESS_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
