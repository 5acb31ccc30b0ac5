#pragma once

#include "Session.h"

#include <QString>

/// One order of the ERP's manufacturing-order table, as LookupOrder returns it. Its planned
/// quantity is read apart (PlannedQuantity) and only where it is used, so that a quantity
/// that does not convert cannot hide the row count.
struct TOrderRow
{
    QString lotNo;       // LOTNO, untrimmed
    QString productName; // 品名, untrimmed
};

/// The outcome of LookupOrder: how many orders match, and the first by product name
/// (empty texts and 0 when none matches).
struct OrderLookup
{
    int rowCount;
    TOrderRow first;
};

/// The statement texts, all in one place.
namespace Sql {
extern const Statement LookupOrder;
extern const Statement ProductKnown;
extern const Statement AddProduct;
extern const Statement QueueEntryExists;
extern const Statement QueueLabels;
} // namespace Sql

/// On the ERP (ADOQuery1): the orders of `MOCTA` whose "TA002" equals `lot`, ordered by
/// "TA002" then "TA006". On Microsoft SQL Server "TA006" is converted to nvarchar by the
/// server, for reading and for sorting. The result stays open on `erp`.
OrderLookup LookupOrder(Session& erp, const QString& lot);

/// The planned quantity (預計產量) of the first order of the lookup still open on `erp`, read
/// as a whole number (Session::fieldInteger): 0 when null or when no order matched. Throws
/// ConversionFailure for a value that is no number or does not fit in 32 bits.
int PlannedQuantity(const Session& erp);

/// On the product master (ADOQuery3): the number of `MAIN` rows whose "F01" is `product`.
int ProductKnown(Session& master, const QString& product);

/// On the product master: adds the `MAIN` row of a new product, all 27 columns as text.
void AddProduct(Session& master, const QString& product, const QString& lot,
                const QString& manufactureDate, const QString& expiryDate,
                const QString& materialClass, const QString& sixthChar);

/// On the print queue (ADOQuery2): the number of `列印` rows for `product` and `lot`.
int QueueEntryExists(Session& queue, const QString& product, const QString& lot);

/// On the print queue: adds one `列印` row asking for `labels` labels of the lot.
void QueueLabels(Session& queue, const QString& product, const QString& lot,
                 const QString& manufactureDate, const QString& expiryDate, const QString& labels);
