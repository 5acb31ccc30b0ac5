/*
 * Decodes the payloads of a client's batches, RPCs and transaction-manager requests. Each entry
 * point first steps past the headers, then reads on in wire order with the same Reader. A header
 * length out of range raises ProtocolError before anything else is decoded.
 */
#include "Requests.h"

namespace {

// Skips ALL_HEADERS.
Reader afterHeaders(const QByteArray& payload)
{
    Reader in(payload);
    // The length counts its own four bytes, so 4 means no headers and 22 puts the reader at offset
    // 22.
    const std::uint32_t length = in.u32();
    if (length < 4 || length > std::uint32_t(payload.size()))
        throw ProtocolError("bad ALL_HEADERS");
    in.seek(int(length));
    return in;
}

QString wellKnownProcedure(int id)
{
    static const char* const names[] = {
        "",
        "sp_cursor",
        "sp_cursoropen",
        "sp_cursorprepare",
        "sp_cursorexecute",
        "sp_cursorprepexec",
        "sp_cursorunprepare",
        "sp_cursorfetch",
        "sp_cursoroption",
        "sp_cursorclose",
        "sp_executesql",
        "sp_prepare",
        "sp_execute",
        "sp_prepexec",
        "sp_prepexecrpc",
        "sp_unprepare",
    };
    if (id > 0 && id < int(std::size(names)))
        return QString::fromLatin1(names[id]);
    return QStringLiteral("procedure %1").arg(id);
}

} // namespace

QString batchText(const QByteArray& payload)
{
    Reader in = afterHeaders(payload);
    return fromUtf16(in.bytes(int(payload.size()) - in.position()));
}

QList<RpcCall> rpcCalls(const QByteArray& payload)
{
    Reader in = afterHeaders(payload);
    QList<RpcCall> calls;
    while (!in.atEnd()) {
        RpcCall call;
        const int nameLength = in.u16();
        // A name length of 0xffff says that a two-byte id follows: id 10 gives sp_executesql, 16
        // gives "procedure 16".
        call.procedure = nameLength == 0xffff ? wellKnownProcedure(in.u16()) : in.utf16(nameLength);
        in.u16(); // option flags
        // The next byte is either a separator that ends this call or the length of a parameter's
        // name, so it is looked at without moving the reader.
        while (!in.atEnd()) {
            const int next = static_cast<unsigned char>(payload.at(in.position()));
            if (next == 0x80 || next == 0xff || next == 0xfe) {
                in.u8();
                break;
            }
            Parameter parameter;
            parameter.name = in.bVarchar().toLower();
            parameter.output = in.u8() & 0x01;
            parameter.value = readParameterValue(in);
            call.parameters << parameter;
        }
        calls << call;
    }
    return calls;
}

int transactionRequest(const QByteArray& payload)
{
    Reader in = afterHeaders(payload);
    return in.u16();
}
