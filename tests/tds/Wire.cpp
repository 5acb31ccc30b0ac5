/*
 * Turns integers and text into protocol bytes and back. Writer appends to one buffer; its wider
 * calls come down to u8() and bytes(), and each returns the writer, so a chain of calls reads in
 * wire order. Reader walks a cursor over a request, and its u8() and bytes() check with need()
 * before moving the cursor. Code page text takes another path, through iconv, where what cannot be
 * converted becomes a fallback character.
 */
#include "Wire.h"

#include <QList>
#include <algorithm>
#include <cerrno>
#include <iconv.h>

Writer& Writer::u8(int value)
{
    // Only the low eight bits are kept, so the wider calls can pass a shifted value without
    // masking it.
    m_data.append(static_cast<char>(value & 0xff));
    return *this;
}

Writer& Writer::u16(int value)
{
    return u8(value).u8(value >> 8);
}

Writer& Writer::u16be(int value)
{
    return u8(value >> 8).u8(value);
}

Writer& Writer::u32(std::uint32_t value)
{
    // Low half first: 0x12345678 goes out as 78 56 34 12.
    return u16(int(value & 0xffff)).u16(int(value >> 16));
}

Writer& Writer::u64(std::uint64_t value)
{
    return u32(std::uint32_t(value & 0xffffffffu)).u32(std::uint32_t(value >> 32));
}

Writer& Writer::bytes(const QByteArray& data)
{
    m_data += data;
    return *this;
}

Writer& Writer::utf16(const QString& text)
{
    return bytes(toUtf16(text));
}

Writer& Writer::bVarchar(const QString& text)
{
    return u8(int(text.size())).utf16(text);
}

Writer& Writer::usVarchar(const QString& text)
{
    return u16(int(text.size())).utf16(text);
}

void Reader::need(int count) const
{
    if (count < 0 || m_at + count > m_data.size())
        throw ProtocolError("request ends early");
}

int Reader::u8()
{
    need(1);
    return static_cast<unsigned char>(m_data.at(m_at++));
}

int Reader::u16()
{
    // The low byte is read in a statement of its own because C++ does not fix the order in which
    // the operands of | are evaluated.
    const int low = u8();
    return low | (u8() << 8);
}

std::uint32_t Reader::u32()
{
    const std::uint32_t low = std::uint32_t(u16());
    return low | (std::uint32_t(u16()) << 16);
}

std::uint64_t Reader::u64()
{
    const std::uint64_t low = u32();
    return low | (std::uint64_t(u32()) << 32);
}

QByteArray Reader::bytes(int count)
{
    need(count);
    const QByteArray result = m_data.mid(m_at, count);
    m_at += count;
    return result;
}

QString Reader::utf16(int characters)
{
    return fromUtf16(bytes(characters * 2));
}

QByteArray toUtf16(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text)
        bytes.append(static_cast<char>(c.unicode() & 0xff))
            .append(static_cast<char>(c.unicode() >> 8));
    return bytes;
}

QString fromUtf16(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    // An odd byte at the end has no partner and is dropped.
    for (int at = 0; at + 1 < bytes.size(); at += 2)
        text.append(QChar(static_cast<unsigned char>(bytes.at(at)) |
                          (static_cast<unsigned char>(bytes.at(at + 1)) << 8)));
    return text;
}

namespace {

QByteArray convert(const char* to, const char* from, const QByteArray& input, char fallback)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    QByteArray output;
    QByteArray in = input;
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // iconv advances both pointers, so after E2BIG, a full buffer, the next round goes on
        // where this one stopped. What was converted before an error is in the buffer too and is
        // appended before the fallback.
        const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        output.append(buffer, int(sizeof buffer - outLeft));
        if (done == size_t(-1) && errno != E2BIG) {
            // A character the target lacks, or a broken sequence: skip one unit.
            output.append(fallback);
            // A unit is four bytes of UTF-32 or a single byte of the code page. The minimum keeps
            // inLeft from wrapping below zero when the input ends inside a unit.
            const size_t skip = std::min<size_t>(inLeft, from[0] == 'U' ? 4 : 1);
            inPtr += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return output;
}

} // namespace

QByteArray toCp950(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    // The code points are handed over as they lie in memory, which matches UTF-32LE on a
    // little-endian host.
    const QByteArray utf32(reinterpret_cast<const char*>(ucs4.constData()), int(ucs4.size() * 4));
    return convert("CP950", "UTF-32LE", utf32, '?');
}

QString fromCp950(const QByteArray& bytes)
{
    const QByteArray utf8 = convert("UTF-8", "CP950", bytes, '?');
    return QString::fromUtf8(utf8);
}
