#include "ImportSteps.h"

#include "IntegerText.h"
#include "LabelFigures.h"
#include "LotDating.h"
#include "Statements.h"
#include "Text.h"

#include <atomic>
#include <memory>

namespace ImportMessages {
const QString NoLot = QStringLiteral("注意!!請檢查是否有輸入LotNo!!");
const QString NotFound = QStringLiteral("注意~找不到此筆資料~!!LotNo:");
const QString NoProduct = QStringLiteral("注意~此筆資料在ERP中沒有品名，無法匯入~!!LotNo:");
const QString Negative = QStringLiteral("注意~預計產量不可為負數!!");
const QString Duplicate = QStringLiteral("注意~是否重覆作匯入動作!!");
const QString Success = QStringLiteral("資料匯入標籤成功!!");
} // namespace ImportMessages

int ImportQuantity(const QString& quantityText, const Session& erp)
{
    const int planned = PlannedQuantity(erp);
    return quantityText.isEmpty() ? planned : ReadInteger(quantityText);
}

void ImportLot(const ImportRequest& request, const Clock& clock, ImportContext& context)
{
    if (request.lotText.isEmpty()) {
        context.showError(ImportMessages::NoLot);
        return;
    }
    const QString typed = Trim(request.lotText);
    const OrderLookup order = LookupOrder(context.erp(), typed);
    if (order.rowCount != 1) {
        context.showError(ImportMessages::NotFound + typed);
        return;
    }
    const QString lot = Trim(order.first.lotNo);
    const QString product = Trim(order.first.productName);
    // A nameless product would be written under the empty key, which every later nameless
    // order would then find.
    if (product.isEmpty()) {
        context.showError(ImportMessages::NoProduct + typed);
        return;
    }
    // The order's quantity is read only now that the lot is known to have one order.
    const int quantity = ImportQuantity(request.quantityText, context.erp());
    // A negative quantity would queue a negative number of labels.
    if (quantity < 0) {
        context.showError(ImportMessages::Negative);
        return;
    }
    const QString labels = LabelCount(quantity).text;
    const ImportWrites writes = context.writes();

    // Each check and its write form one unit, so that two stations importing the same lot at
    // once cannot both find it missing; the product row is committed before the queue is
    // checked. A new product shows in Memo1 once its check finds it missing, whatever its
    // insert then meets; a lot that makes no date writes nothing, and its date fails after.
    const LotDates productDates(lot, clock);
    auto missing = std::make_shared<std::atomic<bool>>(false);
    try {
        context.onProductMaster(
            [writes, product, lot, productDates, missing](Session& master) {
                *missing = ProductKnown(master, product) == 0;
                if (!*missing || !productDates.valid())
                    return false;
                writes.addProduct(master, product, lot, productDates.manufacture(),
                                  productDates.expiry(), MaterialClass(product), LotSixthChar(lot));
                return true;
            },
            [product](Session& master) { return ProductKnown(master, product) != 0; });
    } catch (...) {
        if (*missing)
            context.showMemo(product);
        throw;
    }
    if (*missing) {
        context.showMemo(product);
        productDates.check();
    }

    const LotDates queueDates(lot, clock);
    const bool queued = context.onPrintQueue(
        [writes, product, lot, queueDates, labels](Session& queue) {
            if (QueueEntryExists(queue, product, lot) != 0)
                return false;
            writes.queueLabels(queue, product, lot, queueDates.manufacture(), queueDates.expiry(),
                               labels);
            return true;
        },
        [product, lot](Session& queue) { return QueueEntryExists(queue, product, lot) != 0; });
    if (!queued) {
        context.showError(ImportMessages::Duplicate);
        return;
    }
    context.showInformation(ImportMessages::Success);
}
