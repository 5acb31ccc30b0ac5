#pragma once

// Bytes as TDS lays them out: little-endian integers, UTF-16LE text, the length-prefixed
// strings of tokens, and text in the server's code page (950).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>

/// A malformed request; ends the connection.
struct ProtocolError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/// Builds a token stream.
class Writer
{
public:
    Writer& u8(int value);
    Writer& u16(int value);
    Writer& u16be(int value);
    Writer& u32(std::uint32_t value);
    Writer& u64(std::uint64_t value);
    Writer& bytes(const QByteArray& data);
    /// Text as UTF-16LE without a length.
    Writer& utf16(const QString& text);
    /// B_VARCHAR: a length byte in characters, then UTF-16LE.
    Writer& bVarchar(const QString& text);
    /// US_VARCHAR: a two-byte length in characters, then UTF-16LE.
    Writer& usVarchar(const QString& text);
    const QByteArray& data() const { return m_data; }
    int size() const { return int(m_data.size()); }

private:
    QByteArray m_data;
};

/// Reads a request; throws ProtocolError when it runs short.
class Reader
{
public:
    explicit Reader(QByteArray data) : m_data(std::move(data)) {}
    int u8();
    int u16();
    std::uint32_t u32();
    std::uint64_t u64();
    QByteArray bytes(int count);
    QString utf16(int characters);
    QString bVarchar() { return utf16(u8()); }
    QString usVarchar() { return utf16(u16()); }
    int position() const { return m_at; }
    void seek(int at) { m_at = at; }
    bool atEnd() const { return m_at >= m_data.size(); }
    const QByteArray& data() const { return m_data; }

private:
    void need(int count) const;
    QByteArray m_data;
    int m_at = 0;
};

QByteArray toUtf16(const QString& text);
QString fromUtf16(const QByteArray& bytes);
/// Text in code page 950; characters it lacks become '?'.
QByteArray toCp950(const QString& text);
QString fromCp950(const QByteArray& bytes);
