#include "Types.h"

#include "TextTypes.h"

#include <QRegularExpression>
#include <cmath>
#include <cstring>

namespace {

using namespace TdsTypeCode;

// Counts the sign byte too: up to 9 digits fit in 4 bytes of magnitude, which makes 5; the next
// steps have 8, 12 and 16 bytes of magnitude.
int numericBytes(int precision)
{
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

// For (max), the total length comes first, then one chunk with its own length, then a zero chunk
// length as the end: "abc" gives 3, 3, the bytes, 0. An empty value skips the chunk, because its
// zero length would already be read as the end.
void writeLengthAndBytes(Writer& out, const ColumnType& type, const QByteArray& bytes)
{
    if (type.size != -1) {
        out.u16(int(bytes.size())).bytes(bytes);
        return;
    }
    out.u64(std::uint64_t(bytes.size()));
    if (!bytes.isEmpty())
        out.u32(std::uint32_t(bytes.size())).bytes(bytes);
    out.u32(0);
}

} // namespace

// A value as a floating-point number, whatever kind it was stored as.
double numberOf(const Value& value)
{
    return value.kind == Value::Real      ? value.real
           : value.kind == Value::Integer ? double(value.integer)
                                          : valueText(value).toDouble();
}

QString valueText(const Value& value)
{
    switch (value.kind) {
    case Value::Integer:
        return QString::number(value.integer);
    case Value::Real:
        return QString::number(value.real, 'g', 17);
    case Value::Blob:
        return QString::fromUtf8(value.blob);
    default:
        return value.text;
    }
}

ColumnType columnType(const QString& declared, const Value& first)
{
    static const QRegularExpression shape(
        QStringLiteral("^\\s*([a-z ]+?)\\s*(?:\\(\\s*(\\w+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = shape.match(declared);
    const QString name = match.captured(1).toLower();
    const bool max = match.captured(2).compare(QLatin1String("max"), Qt::CaseInsensitive) == 0;
    const int size = max ? -1 : match.captured(2).toInt();
    if (name == QLatin1String("char") || name == QLatin1String("character"))
        return {ColumnType::Char, size > 0 ? size : 1};
    if (name == QLatin1String("varchar"))
        return {ColumnType::VarChar, size != 0 ? size : 1};
    if (name == QLatin1String("nchar"))
        return {ColumnType::NChar, size > 0 ? size : 1};
    if (name == QLatin1String("nvarchar"))
        return {ColumnType::NVarChar, size != 0 ? size : 1};
    if (name == QLatin1String("numeric") || name == QLatin1String("decimal"))
        return {ColumnType::Numeric, 0, size > 0 ? size : 18, match.captured(3).toInt()};
    if (name == QLatin1String("int") || name == QLatin1String("integer"))
        return {ColumnType::Int, 4};
    if (name == QLatin1String("bigint"))
        return {ColumnType::Int, 8};
    if (name == QLatin1String("smallint"))
        return {ColumnType::Int, 2};
    if (name == QLatin1String("tinyint"))
        return {ColumnType::Int, 1};
    if (name == QLatin1String("bit"))
        return {ColumnType::Bit, 1};
    if (name == QLatin1String("float") || name == QLatin1String("real") ||
        name == QLatin1String("double"))
        return {ColumnType::Float, 8};
    if (ColumnType older; longOrMoneyType(name, older))
        return older;
    if (!name.isEmpty())
        return {ColumnType::NVarChar, 4000};
    switch (first.kind) {
    case Value::Integer:
        return {ColumnType::Int, first.integer == std::int32_t(first.integer) ? 4 : 8};
    case Value::Real:
        return {ColumnType::Float, 8};
    case Value::Blob:
        return {ColumnType::Binary, 8000};
    default:
        return {ColumnType::NVarChar, first.text.size() > 4000 ? -1 : 4000};
    }
}

QByteArray serverCollation()
{
    // LCID 0x0404, flags ignore case, kana and width (0x0d), version 0; sort id 0.
    return QByteArray("\x04\x04\xd0\x00\x00", 5);
}

void writeTypeInfo(Writer& out, const ColumnType& type)
{
    const int bytes = type.size == -1 ? MaxLength : type.size;
    switch (type.kind) {
    case ColumnType::Int:
        out.u8(INTN).u8(type.size);
        break;
    case ColumnType::Bit:
        out.u8(BITN).u8(1);
        break;
    case ColumnType::Float:
        out.u8(FLTN).u8(8);
        break;
    case ColumnType::Numeric:
        out.u8(NUMERICN).u8(numericBytes(type.precision)).u8(type.precision).u8(type.scale);
        break;
    case ColumnType::Char:
    case ColumnType::VarChar:
        out.u8(type.kind == ColumnType::Char ? BIGCHAR : BIGVARCHAR).u16(bytes);
        out.bytes(serverCollation());
        break;
    case ColumnType::NChar:
    case ColumnType::NVarChar:
        out.u8(type.kind == ColumnType::NChar ? NCHAR : NVARCHAR);
        out.u16(type.size == -1 ? MaxLength : type.size * 2).bytes(serverCollation());
        break;
    case ColumnType::Binary:
        out.u8(BIGVARBINARY).u16(bytes);
        break;
    case ColumnType::Text:
    case ColumnType::NText:
    case ColumnType::Money:
        writeLongOrMoneyTypeInfo(out, type);
        break;
    }
}

void writeValue(Writer& out, const ColumnType& type, const Value& value)
{
    const bool null = value.kind == Value::Null;
    switch (type.kind) {
    case ColumnType::Text:
    case ColumnType::NText:
    case ColumnType::Money:
        writeLongOrMoneyValue(out, type, value);
        break;
    case ColumnType::Int:
    case ColumnType::Bit: {
        if (null) {
            out.u8(0);
            break;
        }
        const std::int64_t number =
            value.kind == Value::Integer ? value.integer : valueText(value).toLongLong();
        out.u8(type.size);
        for (int i = 0; i < type.size; ++i)
            out.u8(int((std::uint64_t(number) >> (8 * i)) & 0xff));
        break;
    }
    case ColumnType::Float: {
        if (null) {
            out.u8(0);
            break;
        }
        const double number = numberOf(value);
        std::uint64_t bits;
        memcpy(&bits, &number, sizeof bits);
        out.u8(8).u64(bits);
        break;
    }
    case ColumnType::Numeric: {
        if (null) {
            out.u8(0);
            break;
        }
        const double number = numberOf(value);
        const double scaled = std::round(std::fabs(number) * std::pow(10.0, type.scale));
        const auto magnitude = std::uint64_t(scaled);
        const int length = numericBytes(type.precision);
        out.u8(length).u8(number < 0 ? 0 : 1);
        for (int i = 0; i < length - 1; ++i)
            out.u8(i < 8 ? int((magnitude >> (8 * i)) & 0xff) : 0);
        break;
    }
    case ColumnType::Char:
    case ColumnType::VarChar:
    case ColumnType::NChar:
    case ColumnType::NVarChar:
    case ColumnType::Binary: {
        if (null) {
            if (type.size == -1)
                out.u64(~std::uint64_t(0));
            else
                out.u16(0xffff);
            break;
        }
        QByteArray bytes;
        if (type.kind == ColumnType::Binary)
            bytes = value.kind == Value::Blob ? value.blob : valueText(value).toUtf8();
        else if (type.kind == ColumnType::NChar || type.kind == ColumnType::NVarChar)
            bytes =
                toUtf16(type.kind == ColumnType::NChar ? valueText(value).leftJustified(type.size)
                                                       : valueText(value));
        else if (value.kind == Value::Blob)
            bytes = value.blob; // code-page bytes, sent as stored
        else
            bytes = toCp950(valueText(value));
        if (type.kind == ColumnType::Char && bytes.size() < type.size)
            bytes.append(QByteArray(type.size - int(bytes.size()), ' '));
        writeLengthAndBytes(out, type, bytes);
        break;
    }
    }
}
