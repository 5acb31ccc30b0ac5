#include "LabelimportSide.h"

#include "Clock.h"
#include "DataSource.h"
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
    // The import's surroundings as the station has them, without a window.
    class Import : public ImportOnSources
    {
    public:
        explicit Import(LabelimportSide& side)
            : ImportOnSources(side.m_erp, side.m_master, side.m_queue)
        {
        }
        QString last; // the import's last word

        void showMemo(const QString&) override {}
        void showError(const QString& message) override { last = message; }
        void showInformation(const QString& message) override { last = message; }
    };

public:
    explicit LabelimportSide(const Backend& backend)
        : m_erp(QStringLiteral("ADOQuery1"), backend.erp, backend.erpPasswordSource()),
          m_queue(QStringLiteral("ADOQuery2"), backend.queue),
          m_master(QStringLiteral("ADOQuery3"), backend.master)
    {
    }

    const char* name() const override { return "labelimport"; }

    void lookup(int order) override
    {
        try {
            const OrderLookup found = LookupOrder(m_erp, qs(benchLot(order)));
            if (found.rowCount != 1 || Trim(found.first.productName) != qs(benchProduct(order)) ||
                PlannedQuantity(m_erp) != benchQuantity(order))
                fail(QStringLiteral("LookupOrder %1: not the order that the bench wrote")
                         .arg(qs(benchLot(order))));
        } catch (const Failure& failure) {
            fail(failure.message());
        }
    }

    void import(int order) override
    {
        const QString lot = qs(benchLot(order));
        Import import(*this);
        try {
            ImportLotOnce({lot, QString()}, m_clock, import);
        } catch (const Failure& failure) {
            fail(failure.message());
        }
        if (import.last != ImportMessages::Success)
            fail(QStringLiteral("import %1: %2").arg(lot, import.last));
    }

private:
    DataSource m_erp, m_queue, m_master;
    const FixedClock m_clock{QDate(2026, 1, 10)};
};

} // namespace

std::unique_ptr<Side> makeLabelimportSide(const Backend& backend)
{
    return std::make_unique<LabelimportSide>(backend);
}
