/*
 * Appends the tokens of a server's answer to a Writer, keeping no state between calls. Tokens with
 * a length field are first built in a body of their own, because the length goes out ahead of the
 * content. Metadata, row, DONE and return tokens carry no total length, so the client finds their
 * end from their layout: a row can be read only after the columnMetadata() of the same columns.
 */
#include "Tokens.h"

namespace Token {

namespace {

const QString ServerName = QStringLiteral("labelimport-tds");

// A token whose two-byte length follows its type.
void withLength(Writer& out, int type, const Writer& body)
{
    out.u8(type).u16(body.size()).bytes(body.data());
}

} // namespace

void loginAck(Writer& out, std::uint32_t tdsVersion)
{
    Writer body;
    body.u8(1); // SQL interface
    // Highest byte first: 0x74000004 goes out as 74 00 00 04.
    body.u8(int(tdsVersion >> 24)).u8(int(tdsVersion >> 16)).u8(int(tdsVersion >> 8));
    body.u8(int(tdsVersion));
    body.bVarchar(QStringLiteral("Microsoft SQL Server")).u8(15).u8(0).u8(0x07).u8(0xd0);
    withLength(out, 0xad, body);
}

void envChange(Writer& out, int type, const QString& newValue, const QString& oldValue)
{
    Writer body;
    body.u8(type).bVarchar(newValue).bVarchar(oldValue);
    withLength(out, 0xe3, body);
}

void collationChange(Writer& out)
{
    Writer body;
    body.u8(7).u8(5).bytes(serverCollation()).u8(0);
    withLength(out, 0xe3, body);
}

void transactionChange(Writer& out, int type, std::uint64_t descriptor)
{
    Writer body;
    body.u8(type);
    // The new value comes before the old: a begin has only a new descriptor, an end only an old
    // one, and the other is an empty value of length 0.
    if (type == 8)
        body.u8(8).u64(descriptor).u8(0);
    else
        body.u8(0).u8(8).u64(descriptor);
    withLength(out, 0xe3, body);
}

void done(Writer& out, Kind kind, int status, int command, std::uint64_t rows)
{
    out.u8(kind).u16(status).u16(command).u64(rows);
}

void message(Writer& out, int number, int severity, const QString& text, const QString& procedure)
{
    Writer body;
    body.u32(std::uint32_t(number)).u8(1).u8(severity).usVarchar(text);
    body.bVarchar(ServerName);
    body.bVarchar(procedure).u32(1);
    withLength(out, severity > 10 ? 0xaa : 0xab, body);
}

void returnStatus(Writer& out, int status)
{
    out.u8(0x79).u32(std::uint32_t(status));
}

void returnInt(Writer& out, int ordinal, const QString& name, qint64 value)
{
    out.u8(0xac).u16(ordinal).bVarchar(name).u8(0x01).u32(0).u16(0x0009);
    // Sent as four bytes, so only the low 32 bits of `value` reach the client.
    const ColumnType type{ColumnType::Int, 4};
    writeTypeInfo(out, type);
    Value number;
    number.kind = Value::Integer;
    number.integer = value;
    writeValue(out, type, number);
}

void columnMetadata(Writer& out, const QList<Column>& columns)
{
    out.u8(0x81).u16(int(columns.size()));
    for (const Column& column : columns) {
        // user type 0; flags: nullable, updatable unknown
        out.u32(0).u16(0x0001 | 0x0008);
        writeTypeInfo(out, column.type);
        out.bVarchar(column.name);
    }
}

void row(Writer& out, const QList<Column>& columns, const QList<Value>& values)
{
    out.u8(0xd1);
    // `values` needs an entry for each column, in the same order.
    for (int i = 0; i < columns.size(); ++i)
        writeValue(out, columns[i].type, values[i]);
}

} // namespace Token
