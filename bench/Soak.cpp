// labelimport-soak: one station importing lots for a while, each import meeting a fault at a
// random step of a random data source (a slow or silent server, a cancel answered at once,
// late or never, a commit or its answer lost, a begin on a dropped connection), with bounds
// of 1 s. After each import, once every late answer has landed, what the clerk was told is
// held against the print queue's rows; at the end, with the station closed, no thread and no
// server session may be left. Prints its figures; exits non-zero on any disagreement or
// anything left. tools/soak.sh runs it against its own PostgreSQL server:
//
//     labelimport-soak [--minutes N] [--backend postgresql|sqlite-odbc|sqlite-file] [--seed S]

#include "BenchStation.h"
#include "BoundedCall.h"
#include "Clock.h"
#include "DatabaseFailure.h"
#include "ImportOnce.h"
#include "SoakFigures.h"
#include "Statements.h"
#include "StepHold.h"
#include "TestDatabases.h"
#include "ThreadPark.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace {

const QString Success = QStringLiteral("information: ");
constexpr int Lots = 24;

QString lotNumber(int i)
{
    return QStringLiteral("PA105A%1").arg(i, 3, 10, QLatin1Char('0'));
}

// Lots 1, 7, 13 and 19 all have SOAK-1, so an import can meet a product that an earlier one added.
QString productName(int i)
{
    return QStringLiteral("SOAK-%1").arg(i % 6);
}

// The faults of one data source: those of the current import's hold when it is the target.
struct Switch
{
    std::mutex mutex;
    std::shared_ptr<ConnectionFaults> current;

    // Builds hooks that look up the current faults at each call, so a data source is given them
    // once and main can still change the faults for each import. The hooks hold a bare this, so
    // the Switch must outlive whatever may call them.
    std::shared_ptr<ConnectionFaults> faults()
    {
        auto f = std::make_shared<ConnectionFaults>();
        // Copies the pointer under the lock and lets the hook run after it is released: a hook
        // that blocks in a hold does not block set(), and its faults stay alive until it returns.
        auto now = [this] {
            std::lock_guard<std::mutex> lock(mutex);
            return current;
        };
        f->beforeStep = [now](ConnectionStep s, CallProgress& p) {
            if (auto c = now(); c && c->beforeStep)
                c->beforeStep(s, p);
        };
        f->afterStep = [now](ConnectionStep s, CallProgress& p) {
            if (auto c = now(); c && c->afterStep)
                c->afterStep(s, p);
        };
        // One loop over member pointers covers these three, which share a signature; each answers
        // false, no fault, when nothing is set.
        for (auto member : {&ConnectionFaults::failBegin, &ConnectionFaults::loseCommitAnswer,
                            &ConnectionFaults::loseCommit})
            (*f).*member = [now, member] {
                auto c = now();
                return c && (*c).*member && ((*c).*member)();
            };
        return f;
    }
    void set(std::shared_ptr<ConnectionFaults> faults)
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = std::move(faults);
    }
};

// One station, its three data sources with bounds of 1 s, each behind a switch of faults;
// what the import showed, in turn.
class Station : private BenchSources, public ImportOnSources
{
public:
    explicit Station(const Backend& b)
        : BenchSources(b, {1, 1}), ImportOnSources(erpSource, masterSource, queueSource)
    {
        const std::vector<DataSource*> all = sources();
        for (size_t i = 0; i < all.size(); ++i)
            all[i]->setFaults(switches[i].faults());
    }
    Switch switches[3]; // as sources(): ERP, product master, print queue
    QStringList told;

    void showMemo(const QString& p) override { told << QStringLiteral("memo: ") + p; }
    void showError(const QString& m) override { told << QStringLiteral("error: ") + m; }
    void showInformation(const QString& m) override { told << Success + m; }
    int givenUp()
    {
        int running = 0;
        for (DataSource* source : sources())
            running += source->givenUpStillRunning();
        return running;
    }
};

template <class E> E pick(QRandomGenerator& random, std::initializer_list<E> values)
{
    return *(values.begin() + random.bounded(int(values.size())));
}

// Each part is drawn on its own, so a plan may name a step that the import does not come to;
// reached() then tells main. The number and order of the draws decide what a seed produces.
HoldPlan randomPlan(QRandomGenerator& random)
{
    using T = HoldPlan::Timing;
    using C = HoldPlan::Cancel;
    using S = ConnectionStep;
    HoldPlan plan;
    plan.step = pick(random, {S::Login, S::Begin, S::Select, S::Execute, S::Commit});
    plan.occurrence = 1;
    plan.when = random.bounded(2) ? HoldPlan::Before : HoldPlan::After;
    plan.timing =
        pick(random, {T::InBound, T::Past1ms, T::Past40ms, T::InGrace, T::PastGrace, T::Never});
    plan.cancel = pick(random, {C::AtOnce, C::Late, C::Never});
    return plan;
}

int queuedRows(const Backend& backend, const QString& lot)
{
    const QList<QStringList> rows =
        readRows(backend.queue, std::nullopt, QStringLiteral("列印"), {QStringLiteral("LotNo")});
    return int(std::count(rows.begin(), rows.end(), QStringList{lot}));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char* name, const QString& otherwise) {
        const int i = args.indexOf(QLatin1String(name));
        return i > 0 && i + 1 < args.size() ? args.at(i + 1) : otherwise;
    };
    const double minutes = option("--minutes", QStringLiteral("15")).toDouble();
    const Backend backend = testBackend(option("--backend", QStringLiteral("postgresql")));
    QRandomGenerator random(option("--seed", QStringLiteral("20261215")).toUInt());

    resetDatabases(backend);
    for (int i = 0; i < Lots; ++i)
        addOrder(backend, lotNumber(i), productName(i), 100 + i);
    const FixedClock clock(QDate(2026, 12, 28));
    SoakFigures figures(backend);
    std::map<QString, bool> queued;
    QElapsedTimer elapsed;
    elapsed.start();
    {
        Station station(backend);
        while (elapsed.elapsed() < qint64(minutes * 60000)) {
            const int lotIndex = random.bounded(Lots);
            const QString lot = lotNumber(lotIndex);
            const int target = random.bounded(3);
            auto hold = std::make_unique<StepHold>(randomPlan(random));
            auto faults = hold->faults();
            const int other = random.bounded(8);
            if (other == 0)
                faults->loseCommitAnswer = [] { return true; };
            else if (other == 1)
                faults->loseCommit = [] { return true; };
            else if (other == 2)
                faults->failBegin = [] { return true; };
            station.switches[target].set(faults);

            station.told.clear();
            try {
                ImportLotOnce({lot, QString()}, clock, station);
            } catch (const Failure& failure) {
                station.told << QStringLiteral("failure: ") + failure.message();
            }
            const bool faulted = hold->reached() || other < 3;
            station.switches[target].set(nullptr);
            hold.reset(); // releases: every late answer lands
            (void)QTest::qWaitFor([&] { return station.givenUp() == 0; }, 20000);
            figures.sample();

            const QString last = station.told.value(station.told.size() - 1);
            const int rows = queuedRows(backend, lot);
            const bool before = queued[lot];
            QString wrong;
            if (rows > 1)
                wrong = QStringLiteral("doubled");
            else if (last.startsWith(Success) && (before || rows != 1))
                wrong = QStringLiteral("success without its own row");
            else if (last.startsWith(QLatin1String("error: ")) && !before)
                wrong = QStringLiteral("duplicate dialog for a lot not queued");
            else if (last.startsWith(QLatin1String("failure: ")) &&
                     !last.contains(QStringLiteral("資料可能已經寫入")) && rows != int(before))
                wrong = QStringLiteral("failure, yet a row was written");
            queued[lot] = rows == 1;
            figures.command(faulted, last, wrong, lot);
        }
    }
    figures.closed();
    return figures.report(elapsed.elapsed()) ? 0 : 1;
}
