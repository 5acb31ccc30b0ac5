/*
 * Turns one typed parameter from the request stream into a Value. The type byte decides which type
 * details follow, and these must be consumed exactly, even when unused, because the next parameter
 * starts right after the value. A null comes back as the default-constructed Value, with its kind
 * left unset by this code.
 */
#include "Types.h"

#include <cmath>
#include <cstring>

// The parameter side of Types.h: values as an RPC carries them.

namespace {

using namespace TdsTypeCode;

// Reads a value of a (max) type: its total length, then chunks.
QByteArray readChunks(Reader& in, bool& isNull)
{
    const std::uint64_t total = in.u64();
    // All 64 bits set means null. Any other total is ignored, since a chunk of length zero marks
    // the end.
    isNull = total == ~std::uint64_t(0);
    QByteArray bytes;
    if (isNull)
        return bytes;
    for (std::uint32_t chunk; (chunk = in.u32()) != 0;)
        bytes += in.bytes(int(chunk));
    return bytes;
}

Value textValue(const QString& text)
{
    Value value;
    value.kind = Value::Text;
    value.text = text;
    return value;
}

} // namespace

Value readParameterValue(Reader& in)
{
    const int type = in.u8();
    Value value;
    // Fills the shared value from little-endian bytes. Size 0 is null and must return early, as a
    // shift by 64 would be undefined.
    auto integer = [&](int size) {
        if (size == 0)
            return value;
        std::uint64_t bits = 0;
        for (int i = 0; i < size; ++i)
            bits |= std::uint64_t(in.u8()) << (8 * i);
        const int shift = 64 - 8 * size;
        value.kind = Value::Integer;
        // Moving the top byte up to bit 63 and shifting back extends the sign: the two bytes fe ff
        // give -2.
        value.integer = std::int64_t(bits << shift) >> shift;
        return value;
    };
    auto floating = [&](int size) {
        if (size == 0)
            return value;
        value.kind = Value::Real;
        if (size == 4) {
            // Copying the bits reinterprets them as a float without breaking the aliasing rules.
            const std::uint32_t bits = in.u32();
            float number;
            memcpy(&number, &bits, sizeof number);
            value.real = number;
        } else {
            const std::uint64_t bits = in.u64();
            memcpy(&value.real, &bits, sizeof value.real);
        }
        return value;
    };
    switch (type) {
    case NULLTYPE:
        return value;
    case INT1:
        // This type is unsigned, so it bypasses the sign extension: 0xff is 255.
        value.kind = Value::Integer;
        value.integer = in.u8();
        return value;
    case NTEXT:
    case TEXT: {
        in.u32();
        in.bytes(5); // collation; in an RPC the value is just its length and its bytes
        const std::uint32_t length = in.u32();
        if (length == 0xffffffffu)
            return value;
        const QByteArray bytes = in.bytes(int(length));
        return textValue(type == NTEXT ? fromUtf16(bytes) : fromCp950(bytes));
    }
    case BIT:
        return integer(1);
    case INT2:
        return integer(2);
    case INT4:
        return integer(4);
    case INT8:
        return integer(8);
    case FLT4:
        return floating(4);
    case FLT8:
        return floating(8);
    case INTN:
    case BITN:
        // The first byte is the declared size; the second is the size of this value, 0 for null.
        in.u8();
        return integer(in.u8());
    case FLTN:
        in.u8();
        return floating(in.u8());
    case NUMERICN:
    case DECIMALN: {
        in.u8();
        in.u8();
        const int scale = in.u8();
        const int length = in.u8();
        if (length == 0)
            return value;
        // The length includes this sign byte, so the magnitude has one byte fewer, lowest first.
        // With scale 2 and length 5, the bytes 01 39 30 00 00 give 12345, then 123.45. Being a
        // double, the result is rounded beyond about 15 digits.
        const bool positive = in.u8() == 1;
        double magnitude = 0;
        for (int i = 0; i < length - 1; ++i)
            magnitude += double(in.u8()) * std::pow(256.0, i);
        value.kind = Value::Real;
        value.real = (positive ? 1 : -1) * magnitude / std::pow(10.0, scale);
        return value;
    }
    case BIGVARCHAR:
    case BIGCHAR:
    case NVARCHAR:
    case NCHAR:
    case BIGVARBINARY:
    case BIGBINARY: {
        const int maxLength = in.u16();
        if (type != BIGVARBINARY && type != BIGBINARY)
            in.bytes(5); // collation
        bool isNull = false;
        QByteArray bytes;
        // This declared length announces the chunked form; otherwise a 16-bit length precedes the
        // bytes, with 0xffff for null.
        if (maxLength == MaxLength) {
            bytes = readChunks(in, isNull);
        } else {
            const int length = in.u16();
            isNull = length == 0xffff;
            if (!isNull)
                bytes = in.bytes(length);
        }
        if (isNull)
            return value;
        if (type == BIGVARBINARY || type == BIGBINARY) {
            value.kind = Value::Blob;
            value.blob = bytes;
            return value;
        }
        return textValue(type == NVARCHAR || type == NCHAR ? fromUtf16(bytes) : fromCp950(bytes));
    }
    default:
        // Without knowing the type there is no telling where its value ends, so reading cannot go
        // on.
        throw ProtocolError("parameter of an unknown type " + std::to_string(type));
    }
}
