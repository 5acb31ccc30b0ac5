#pragma once

#include "Session.h"

#include <QString>
#include <functional>

class Clock;

// The import of one lot, step by step, behind what it needs of its surroundings: the
// station runs it with its data sources, its writes, Memo1 and its dialogs; the trial
// import runs the same steps with read-only data sources and recorders in their place.

/// What the clerk gave the import: the texts of Edit5 (the lot) and Edit1 (the quantity),
/// as they stand.
struct ImportRequest
{
    QString lotText;
    QString quantityText;
};

/// The messages the import ends with, as the clerk reads them.
namespace ImportMessages {
extern const QString NoLot;    // "注意!!請檢查是否有輸入LotNo!!"
extern const QString NotFound; // "注意~找不到此筆資料~!!LotNo:", followed by the typed lot
extern const QString NoProduct; // the order's product name is null or blank; the typed lot
extern const QString Negative;  // "注意~預計產量不可為負數!!"
extern const QString Duplicate; // "注意~是否重覆作匯入動作!!"
extern const QString Success;   // "資料匯入標籤成功!!"
} // namespace ImportMessages

/// The import's two writes, taking what AddProduct and QueueLabels take. They run inside a
/// check-and-write unit, possibly on another thread: they own what they use.
struct ImportWrites
{
    std::function<void(Session& master, const QString& product, const QString& lot,
                       const QString& manufactureDate, const QString& expiryDate,
                       const QString& materialClass, const QString& sixthChar)>
        addProduct;
    std::function<void(Session& queue, const QString& product, const QString& lot,
                       const QString& manufactureDate, const QString& expiryDate,
                       const QString& labels)>
        queueLabels;
};

/// A step on one data source's Session: a check and the write it decides on (returning
/// whether it wrote), or a read-back (returning whether the row is there).
using SessionStep = std::function<bool(Session&)>;

/// What the import needs of its surroundings.
class ImportContext
{
public:
    virtual ~ImportContext() = default;

    /// The ERP (ADOQuery1), where the order is looked up; its result stays open.
    virtual Session& erp() = 0;
    /// Runs `pair` on the product master (ADOQuery3), resp. the print queue (ADOQuery2), and
    /// returns what it returns. `readBack` tells whether the pair's row is there, for a
    /// commit whose answer was lost (see DataSource::atomically).
    virtual bool onProductMaster(SessionStep pair, SessionStep readBack) = 0;
    virtual bool onPrintQueue(SessionStep pair, SessionStep readBack) = 0;
    /// The two writes that the pairs make.
    virtual ImportWrites writes() const = 0;
    /// Memo1 gets `product` as its whole text.
    virtual void showMemo(const QString& product) = 0;
    /// The error dialog, resp. the information message.
    virtual void showError(const QString& message) = 0;
    virtual void showInformation(const QString& message) = 0;
};

/// The quantity the import takes: the planned quantity of the order open on `erp`
/// (PlannedQuantity), unless Edit1 holds any text, which is then read as an integer
/// (ReadInteger) and wins. Throws ConversionFailure for either that is no 32-bit integer.
int ImportQuantity(const QString& quantityText, const Session& erp);

/// The import of one lot, in the order the clerk sees it:
///  1. an empty lot text: the error dialog NoLot;
///  2. LookupOrder with the trimmed text; unless exactly one order: the error dialog NotFound;
///     an order whose product name is null or blank: the error dialog NoProduct;
///  3. the quantity (ImportQuantity); a negative one: the error dialog Negative;
///  4. on the product master: ProductKnown, and for a new product AddProduct; a product
///     that the check found missing shows in Memo1 whatever its insert meets (also when the
///     insert fails), and then a lot that makes no date throws its DateFailure, having
///     written nothing;
///  5. on the print queue: QueueEntryExists; a queued lot: the error dialog Duplicate;
///     else QueueLabels, and the information message Success.
/// The rows carry the order's lot number, trimmed, and its product, trimmed; each row is
/// dated with the year that `clock` gives as it is worked out (LotDates). Failures (a
/// conversion, a date, a database) are thrown on; what was written before stays written.
void ImportLot(const ImportRequest& request, const Clock& clock, ImportContext& context);
