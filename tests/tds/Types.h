#pragma once

// Values and the SQL Server types that carry them: how a column declared in the SQLite file
// goes out on the wire (TYPE_INFO and value), and how a parameter's value comes in.

#include "Wire.h"

#include <QString>
#include <cstdint>

/// The TDS data type codes that values and columns are sent and read as.
namespace TdsTypeCode {
enum : int
{
    NULLTYPE = 0x1f,
    TEXT = 0x23,
    INTN = 0x26,
    INT1 = 0x30,
    BIT = 0x32,
    INT2 = 0x34,
    INT4 = 0x38,
    FLT4 = 0x3b,
    FLT8 = 0x3e,
    NTEXT = 0x63,
    BITN = 0x68,
    DECIMALN = 0x6a,
    NUMERICN = 0x6c,
    FLTN = 0x6d,
    INT8 = 0x7f,
    BIGVARBINARY = 0xa5,
    BIGVARCHAR = 0xa7,
    BIGBINARY = 0xad,
    BIGCHAR = 0xaf,
    NVARCHAR = 0xe7,
    NCHAR = 0xef,
};
/// A (max) type's length: its value is sent in chunks (PLP).
constexpr int MaxLength = 0xffff;
} // namespace TdsTypeCode

/// A value as SQLite holds it.
struct Value
{
    enum Kind
    {
        Null,
        Integer,
        Real,
        Text,
        Blob,
    };
    Kind kind = Null;
    std::int64_t integer = 0;
    double real = 0;
    QString text;
    QByteArray blob;
};

/// A value as a floating-point number, whatever kind it was stored as (text and bytes as
/// valueText reads them).
double numberOf(const Value& value);
/// A value as text: an integer in decimal, a real with 17 significant digits, bytes as
/// UTF-8, null as empty.
QString valueText(const Value& value);

/// The SQL Server type of a result column.
struct ColumnType
{
    enum Kind
    {
        Int,      // INTN, `size` bytes
        Bit,      // BITN
        Float,    // FLTN 8
        Numeric,  // NUMERICN (`precision`, `scale`)
        Char,     // BIGCHAR, code page 950, blank-padded to `size` bytes
        VarChar,  // BIGVARCHAR, code page 950, up to `size` bytes (-1: max)
        NChar,    // NCHAR, UTF-16LE, blank-padded to `size` code units
        NVarChar, // NVARCHAR, UTF-16LE, up to `size` code units (-1: max)
        Binary,   // BIGVARBINARY, up to `size` bytes
        Text,     // TEXT, code page 950 (TextTypes.h)
        NText,    // NTEXT, UTF-16LE
        Money,    // MONEYN 8
    };
    Kind kind = NVarChar;
    int size = 4000;
    int precision = 0;
    int scale = 0;
};

/// The type of a column declared as `declared` (sqlite3_column_decltype; empty for an
/// expression, whose type then follows `first`, the value of the first row).
ColumnType columnType(const QString& declared, const Value& first);

/// The collation of the server: Chinese_Taiwan_Stroke_CI_AS, code page 950.
QByteArray serverCollation();

/// Writes TYPE_INFO of `type`.
void writeTypeInfo(Writer& out, const ColumnType& type);
/// Writes `value` as a column of `type` carries it.
void writeValue(Writer& out, const ColumnType& type, const Value& value);

/// Reads a parameter's TYPE_INFO and value, as an RPC carries them (TDS 7.2 and later).
Value readParameterValue(Reader& in);
