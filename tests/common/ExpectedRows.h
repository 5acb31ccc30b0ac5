#pragma once

// The rows the station writes, spelled out independently of the statements that write them.

#include <QStringList>

/// The "MAIN" row the station adds for a new product.
QStringList mainRow(const QString& product, const QString& lot, const QString& made,
                    const QString& expires, const QString& materialClass, const QString& sixth);
/// The "列印" row the station adds.
QStringList queueRow(const QString& product, const QString& lot, const QString& made,
                     const QString& expires, const QString& labels);
