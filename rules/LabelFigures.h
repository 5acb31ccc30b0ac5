#pragma once

#include <QString>

/// The number of labels for a planned quantity, and its text as the print queue holds it.
struct LabelCountResult
{
    int count;
    QString text;
};

/// 0 for a quantity of 0, else the quantity divided by 18 (truncated toward zero) plus 3.
/// The text is the count in decimal with at least two digits, zero-padded after a "-"
/// for a negative count ("00", "03", "53", "-02").
LabelCountResult LabelCount(int plannedQuantity);

/// "再生" for a product name ending in "RT1" or "RA1", "再濾" for one ending in "ST1",
/// "新材" for any other (comparison is exact and case-sensitive).
QString MaterialClass(const QString& productName);
