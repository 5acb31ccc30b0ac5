/*
 * Converts a QVariant to a 32-bit int, choosing a path by the stored type: small integers
 * directly, wider ones through a range check, floating point and text through rounding. Text is
 * rounded on its decimal digits, and only forms the pattern does not match go through double.
 * Halves round to even on both paths, and a value that does not fit throws ConversionFailure
 * instead of wrapping.
 */
#include "FieldValue.h"

#include "Failure.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 Min32 = std::numeric_limits<qint32>::min();
constexpr qint64 Max32 = std::numeric_limits<qint32>::max();

int checked(qint64 value, const QVariant& original)
{
    if (value < Min32 || value > Max32)
        throw ConversionFailure(original.toString());
    return static_cast<int>(value);
}

int fromDouble(double value, const QVariant& original)
{
    const double rounded = std::nearbyint(value); // the default rounding mode: half to even
    // The range is tested after rounding, and isfinite is needed because NaN would slip past both
    // comparisons.
    if (!std::isfinite(rounded) || rounded < Min32 || rounded > Max32)
        throw ConversionFailure(original.toString());
    return static_cast<int>(rounded);
}

// Exact decimal text, such as "12.50" or "-3.5", rounded half to even without passing
// through a binary fraction.
int fromDecimalText(const QString& text, const QVariant& original)
{
    static const QRegularExpression decimal(
        QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?\\s*$"));
    const auto match = decimal.match(text);
    if (!match.hasMatch()) {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok); // exponent forms
        if (!ok)
            throw ConversionFailure(text);
        return fromDouble(value, original);
    }
    const QString whole = match.captured(2);
    const QString fraction = match.captured(3);
    if (whole.isEmpty() && fraction.isEmpty())
        throw ConversionFailure(text);
    QString digits = whole;
    // Leading zeros go first so that the length limit counts significant digits; twelve of them
    // fit a qint64 with room to spare.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() > 12)
        throw ConversionFailure(text);
    qint64 magnitude = digits.isEmpty() ? 0 : digits.toLongLong();

    const QChar first = fraction.isEmpty() ? QLatin1Char('0') : fraction.at(0);
    const bool restNonZero = fraction.size() > 1 &&
                             fraction.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
    // A tie goes up only from an odd magnitude: "12.50" stays 12, "13.5" gives 14, and "12.51" is
    // past the half and gives 13.
    if (first > QLatin1Char('5') || (first == QLatin1Char('5') && restNonZero) ||
        (first == QLatin1Char('5') && !restNonZero && magnitude % 2 == 1))
        ++magnitude;
    // The sign is applied after rounding, so "-3.5" gives -4. The range check comes last:
    // "2147483647.5" rounds to 2147483648 and is refused.
    return checked(match.captured(1) == QLatin1String("-") ? -magnitude : magnitude, original);
}

} // namespace

int roundedInteger(const QVariant& value)
{
    if (value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
        return value.toInt();
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return checked(value.toLongLong(), value);
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Compared as unsigned: the largest 64-bit value converted to qint64 would become -1 and
        // pass checked().
        if (value.toULongLong() > static_cast<qulonglong>(Max32))
            throw ConversionFailure(value.toString());
        return static_cast<int>(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble(), value);
    default:
        return fromDecimalText(value.toString(), value);
    }
}
