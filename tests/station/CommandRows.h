#pragma once

// The databases as the command tests set them up and read them back: orders in the ERP,
// rows already in the product master and the print queue, and the rows an import writes.

#include "ExpectedRows.h"
#include "TestDatabases.h"

#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QTest>
#include <optional>

/// One "MOCTA" order.
struct Order
{
    QString lot;
    QString product; // a null QString: NULL
    std::optional<double> quantity;
};
using Orders = QList<Order>;
using Rows = QList<QStringList>;
Q_DECLARE_METATYPE(Orders)

/// Orders the tests share: a new product of a lot dated 15 October (name padded with
/// blanks), a second order for the same lot, a lot dated 7 May, and a lot dated 31 April.
extern const Order PvcRt1, PvcRa1, AbsSt1, BadDay;

/// The messages the commands show, as RecordingDialogs records them.
extern const QString Success, NotFound, Duplicate, Negative, NoLot, NoProduct;

/// Empties the three databases (the ERP comparing lot numbers as `lots` says), adds
/// `orders`, a bare "MAIN" row for each product of `known` and, for each row of `queued`
/// (as queuedRow gives it), a printed "列印" row.
void prepare(const Backend& backend, const Orders& orders, const QStringList& known = {},
             const Rows& queued = {}, LotComparison lots = LotComparison::CaseSensitive);

/// All 27 columns of "MAIN", ordered by "F01"; all 11 of "列印", ordered by "品名".
Rows mainRows(const Backend& backend);
Rows queueRows(const Backend& backend);

/// A "MAIN" row put there before the import: only its name.
QStringList knownRow(const QString& product);
/// A "列印" row put there before the import, already printed.
QStringList queuedRow(const QString& product, const QString& lot);

/// The rows an import of PvcRt1 in 2024 writes.
QStringList pvcMain();
QStringList pvcQueue(const QString& labels);

/// Adds the row "<backend>: <name>" for every backend; `fill` supplies its values.
template <typename Fill> void addBackendRows(const char* name, const Fill& fill)
{
    for (const Backend& backend : testBackends())
        fill(QTest::addRow("%s: %s", qPrintable(backend.name), name), backend);
}
