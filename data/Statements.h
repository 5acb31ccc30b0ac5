#pragma once

#include "DataSource.h"

#include <QString>

/// One order of the ERP's manufacturing-order table, as LookupOrder returns it.
struct TOrderRow
{
    QString lotNo;       // LOTNO, untrimmed
    QString productName; // 品名, untrimmed
    int plannedQuantity; // 預計產量, 0 when null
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
/// "TA002" then "TA006". The result stays open on `erp`.
OrderLookup LookupOrder(DataSource& erp, const QString& lot);

/// On the product master (ADOQuery3): the number of `MAIN` rows whose "F01" is `product`.
int ProductKnown(DataSource& master, const QString& product);

/// On the product master: adds the `MAIN` row of a new product, all 27 columns as text.
void AddProduct(DataSource& master, const QString& product, const QString& lot,
                const QString& manufactureDate, const QString& expiryDate,
                const QString& materialClass, const QString& sixthChar);

/// On the print queue (ADOQuery2): the number of `列印` rows for `product` and `lot`.
int QueueEntryExists(DataSource& queue, const QString& product, const QString& lot);

/// On the print queue: adds one `列印` row asking for `labels` labels of the lot.
void QueueLabels(DataSource& queue, const QString& product, const QString& lot,
                 const QString& manufactureDate, const QString& expiryDate, const QString& labels);
