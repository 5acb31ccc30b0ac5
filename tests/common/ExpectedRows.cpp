/*
 * Builds the rows that tests expect, as lists of column texts in column order. The arguments fill
 * the columns that vary, and the rest are literals, so a changed constant in the station's
 * statements shows up as a difference.
 */
#include "ExpectedRows.h"

QStringList mainRow(const QString& product, const QString& lot, const QString& made,
                    const QString& expires, const QString& materialClass, const QString& sixth)
{
    QStringList row{product,
                    lot,
                    QStringLiteral("01"),
                    made,
                    expires,
                    QStringLiteral("90"),
                    materialClass,
                    QStringLiteral("0"),
                    QStringLiteral("18"),
                    QStringLiteral("kg"),
                    QStringLiteral("合格品"),
                    QStringLiteral("1"),
                    QStringLiteral("MV2730"),
                    QStringLiteral("Melvora"),
                    QStringLiteral("RE011"),
                    sixth};
    // Sixteen columns are given above, so this adds eleven, each a single space and not an empty
    // string.
    while (row.size() < 27)
        row << QStringLiteral(" ");
    return row;
}

QStringList queueRow(const QString& product, const QString& lot, const QString& made,
                     const QString& expires, const QString& labels)
{
    // Eleven columns; the first is a single space, and the label count comes last, as text.
    return {QStringLiteral(" "),
            QStringLiteral("X"),
            product,
            lot,
            made,
            expires,
            QStringLiteral("90"),
            QStringLiteral("01"),
            QStringLiteral("合格品"),
            QStringLiteral("1"),
            labels};
}
