/*
 * Converts a variant to a 32-bit integer by its stored type, range-checking wide integers and
 * leaving fractions and text to the rounding functions.
 */
#include "FieldValue.h"

#include "Failure.h"
#include "NumberText.h"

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

} // namespace

int roundedInteger(const QVariant& value)
{
    // Tested before the type, so a null of whatever type gives 0 instead of failing as empty text.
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
        // Compared as unsigned: turned into a signed value first, 2^64−1 would become −1 and pass
        // the range check.
        if (value.toULongLong() > static_cast<qulonglong>(Max32))
            throw ConversionFailure(value.toString());
        return static_cast<int>(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return RoundedNumber(value.toDouble(), value.toString());
    default:
        return RoundedNumberText(value.toString());
    }
}
