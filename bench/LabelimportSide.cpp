/*
 * Runs the benchmark's lookup and import through the station's own statement functions, on three
 * data sources that live as long as the side. A lookup reads the ERP and compares the answer with
 * what the bench wrote. An import reads the order from the ERP, then adds to the product master
 * and the print queue in two separate transactions. Unexpected answers and Failures both leave as
 * std::runtime_error, which the benchmark's main prints.
 */
#include "LabelimportSide.h"

#include "DataSource.h"
#include "Failure.h"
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
            // The checks stop at the first mismatch, so the quantity is read only for the right
            // product. PlannedQuantity takes no lot number and therefore has to follow LookupOrder
            // on the same source.
            if (found.rowCount != 1 || Trim(found.first.productName) != qs(benchProduct(order)) ||
                PlannedQuantity(m_erp) != benchQuantity(order))
                fail(QStringLiteral("LookupOrder %1: not the order that the bench wrote")
                         .arg(qs(benchLot(order))));
        } catch (const Failure& failure) {
            fail(failure.message());
        }
    }

    // Each call needs an order not imported before: a product or queue entry that exists already
    // is an error here, since a skipped insert would make the timed work smaller.
    void import(int order) override
    {
        try {
            const QString lot = qs(benchLot(order));
            const OrderLookup found = LookupOrder(m_erp, lot);
            if (found.rowCount != 1)
                fail(QStringLiteral("LookupOrder %1: no single order").arg(lot));
            const QString product = Trim(found.first.productName);
            const QString lotNo = Trim(found.first.lotNo);
            const int quantity = PlannedQuantity(m_erp);
            // As the station imports: each check and its insert in one transaction.
            const bool added = m_master.atomically(
                [product, lotNo](Session& master) {
                    if (ProductKnown(master, product) != 0)
                        return false;
                    // The last argument is the sixth character of the lot number: "PA1151234"
                    // gives "1". A lot number shorter than six characters gives an empty string.
                    AddProduct(master, product, lotNo,
                               QString::fromUtf8(ImportValues::ManufactureDate),
                               QString::fromUtf8(ImportValues::ExpiryDate),
                               QString::fromUtf8(ImportValues::MaterialClass), lotNo.mid(5, 1));
                    return true;
                },
                [product](Session& master) { return ProductKnown(master, product) != 0; });
            if (!added)
                fail(QStringLiteral("ProductKnown %1: the product is known already").arg(product));
            const bool queued = m_queue.atomically(
                [product, lot, quantity](Session& queue) {
                    if (QueueEntryExists(queue, product, lot) != 0)
                        return false;
                    // The queue entry carries the lot number that was asked for, the same one that
                    // the check above uses, not the trimmed one read from the ERP.
                    QueueLabels(
                        queue, product, lot, QString::fromUtf8(ImportValues::ManufactureDate),
                        QString::fromUtf8(ImportValues::ExpiryDate), QString::number(quantity));
                    return true;
                },
                [product, lot](Session& queue) {
                    return QueueEntryExists(queue, product, lot) != 0;
                });
            if (!queued)
                fail(QStringLiteral("QueueEntryExists %1: the lot is queued already").arg(lot));
        } catch (const Failure& failure) {
            fail(failure.message());
        }
    }

private:
    DataSource m_erp, m_queue, m_master;
};

} // namespace

std::unique_ptr<Side> makeLabelimportSide(const Backend& backend)
{
    return std::make_unique<LabelimportSide>(backend);
}
