/*
 * Runs the benchmark's lookups and imports through the station's own functions, on data sources
 * that live as long as the side. Each operation compares its outcome with what the benchmark
 * expects, and both a Failure and a wrong outcome leave as std::runtime_error.
 */
#include "LabelimportSide.h"

#include "BenchStation.h"
#include "Clock.h"
#include "Failure.h"
#include "ImportOnce.h"
#include "Statements.h"
#include "Text.h"

#include <stdexcept>

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

class LabelimportSide : public Side
{
public:
    explicit LabelimportSide(const Backend& backend) : m_sources(backend) {}

    const char* name() const override { return "labelimport"; }

    void lookup(int order) override
    {
        try {
            const OrderLookup found = LookupOrder(m_sources.erpSource, qs(benchLot(order)));
            // PlannedQuantity is given the source and no lot, so it has to follow the LookupOrder
            // on that same source; the row count is tested first.
            if (found.rowCount != 1 || Trim(found.first.productName) != qs(benchProduct(order)) ||
                PlannedQuantity(m_sources.erpSource) != benchQuantity(order))
                fail(QStringLiteral("LookupOrder %1: not the order that the bench wrote")
                         .arg(qs(benchLot(order))));
        } catch (const Failure& failure) {
            fail(failure.message());
        }
    }

    void import(int order) override
    {
        const QString lot = qs(benchLot(order));
        LastWordImport import(m_sources); // the import's surroundings as the station has them
        try {
            ImportLotOnce({lot, QString()}, m_clock, import);
        } catch (const Failure& failure) {
            fail(failure.message());
        }
        // An import can return normally after showing an error, so the last message shown decides.
        if (import.last != ImportMessages::Success)
            fail(QStringLiteral("import %1: %2").arg(lot, import.last));
    }

private:
    BenchSources m_sources;
    const FixedClock m_clock{QDate(2026, 1, 10)};
};

} // namespace

std::unique_ptr<Side> makeLabelimportSide(const Backend& backend)
{
    return std::make_unique<LabelimportSide>(backend);
}
