/*
 * Derives the label count by integer arithmetic and the material class from the last three
 * characters of the product name.
 */
#include "LabelFigures.h"

#include "Text.h"

namespace {

constexpr int KilogramsPerLabel = 18;
constexpr int SpareLabels = 3;

} // namespace

LabelCountResult LabelCount(int plannedQuantity)
{
    // 900 gives 50 + 3 = 53; -90 gives -5 + 3 = -2.
    const int count = plannedQuantity == 0 ? 0 : plannedQuantity / KilogramsPerLabel + SpareLabels;
    const QString digits = QString::number(qAbs(static_cast<qint64>(count)));
    const QString text =
        (count < 0 ? QStringLiteral("-") : QString()) + digits.rightJustified(2, QLatin1Char('0'));
    return {count, text};
}

QString MaterialClass(const QString& productName)
{
    const int length = CharacterCount(productName);
    // For a name shorter than three characters the position falls below 1 and Copy starts at 1, so
    // the whole name is compared and matches no code.
    const QString tail = Copy(productName, length - 2, 3);
    if (tail == QLatin1String("RT1") || tail == QLatin1String("RA1"))
        return QStringLiteral("再生");
    if (tail == QLatin1String("ST1"))
        return QStringLiteral("再濾");
    return QStringLiteral("新材");
}
