// Times one import's statements (LookupOrder, ProductKnown, AddProduct, QueueEntryExists,
// QueueLabels) on the PostgreSQL server through psqlODBC, in two ways:
//   kept:  the three data sources live across imports, as the window keeps them;
//   fresh: three new data sources for each import, so every import logs in three times.
// Each import is of a new lot of a new product, so both inserts run every time.
//
//   labelimport-bench-connections [IMPORTS]     (default 200, at most 5000)
//
// Needs the environment of tools/test-env/env.sh; tools/bench.sh provides it.

#include "DataSource.h"
#include "Failure.h"
#include "Statements.h"
#include "TestDatabases.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Sources
{
    DataSource erp, queue, master;

    explicit Sources(const Backend& backend)
        : erp(QStringLiteral("ADOQuery1"), backend.erp, backend.erpPasswordSource()),
          queue(QStringLiteral("ADOQuery2"), backend.queue),
          master(QStringLiteral("ADOQuery3"), backend.master)
    {
    }
};

QString lotNumber(int i)
{
    return QStringLiteral("PA115%1").arg(i, 4, 10, QLatin1Char('0'));
}

// One import of order `i`, as the import command runs it.
void import(Sources& sources, int i)
{
    const QString lot = lotNumber(i);
    const OrderLookup order = LookupOrder(sources.erp, lot);
    const QString product = order.first.productName;
    const int quantity = PlannedQuantity(sources.erp);
    if (ProductKnown(sources.master, product) == 0)
        AddProduct(sources.master, product, lot, QStringLiteral("2026/01/15"),
                   QStringLiteral("2026/04/15"), QStringLiteral("新材"), lot.mid(5, 1));
    if (QueueEntryExists(sources.queue, product, lot) == 0)
        QueueLabels(sources.queue, product, lot, QStringLiteral("2026/01/15"),
                    QStringLiteral("2026/04/15"), QString::number(quantity));
}

void prepare(const Backend& backend, int imports)
{
    resetDatabases(backend);
    for (int i = 0; i < imports; ++i)
        addOrder(backend, lotNumber(i), QStringLiteral("PP-%1").arg(i), 100.0 + i);
}

struct Timing
{
    double mean, median;
};

Timing summary(std::vector<double> ms)
{
    double total = 0;
    for (double value : ms)
        total += value;
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    return {total / n, median};
}

Timing run(const Backend& backend, int imports, bool keep)
{
    prepare(backend, imports);
    std::unique_ptr<Sources> kept;
    if (keep)
        kept = std::make_unique<Sources>(backend);
    std::vector<double> ms;
    ms.reserve(imports);
    for (int i = 0; i < imports; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (keep) {
            import(*kept, i);
        } else {
            Sources fresh(backend);
            import(fresh, i);
        }
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return summary(ms);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int imports =
        argc > 1 ? std::clamp(QString::fromLocal8Bit(argv[1]).toInt(), 2, 5000) : 200;
    const Backend backend = testBackend(QStringLiteral("postgresql"));

    try {
        run(backend, 10, true); // warm up: server caches, driver loading
        const Timing kept = run(backend, imports, true);
        const Timing fresh = run(backend, imports, false);
        std::printf("One import (5 statements) on PostgreSQL through psqlODBC, %d imports each\n",
                    imports);
        std::printf("%-36s %10s %10s\n", "", "mean ms", "median ms");
        std::printf("%-36s %10.3f %10.3f\n", "kept connections (DataSource kept)", kept.mean,
                    kept.median);
        std::printf("%-36s %10.3f %10.3f\n", "fresh logins (new DataSource each)", fresh.mean,
                    fresh.median);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
        return 1;
    }
    return 0;
}
