#pragma once

// The tokens of a server's answer (TDS 7.4), each appended to a token stream.

#include "Types.h"
#include "Wire.h"

#include <QList>
#include <QString>

namespace Token {

/// DONE status bits.
enum : int
{
    More = 0x01,
    Error = 0x02,
    InTransaction = 0x04,
    Count = 0x10,
    Attention = 0x20,
};

enum Kind : int
{
    Done = 0xfd,
    DoneProc = 0xfe,
    DoneInProc = 0xff,
};

/// One result column: its name and type.
struct Column
{
    QString name;
    ColumnType type;
};

void loginAck(Writer& out, std::uint32_t tdsVersion);
/// ENVCHANGE of a text value (database 1, language 2, packet size 4).
void envChange(Writer& out, int type, const QString& newValue, const QString& oldValue);
/// ENVCHANGE of the SQL collation (type 7).
void collationChange(Writer& out);
/// ENVCHANGE of a transaction: begun (8, with its descriptor), committed (9), rolled back (10).
void transactionChange(Writer& out, int type, std::uint64_t descriptor);
void done(Writer& out, Kind kind, int status, int command, std::uint64_t rows = 0);
/// ERROR (or INFO when `severity` is 10 or less) in the server's name.
void message(Writer& out, int number, int severity, const QString& text,
             const QString& procedure = {});
void returnStatus(Writer& out, int status);
/// RETURNVALUE of an int output parameter.
void returnInt(Writer& out, int ordinal, const QString& name, qint64 value);
void columnMetadata(Writer& out, const QList<Column>& columns);
void row(Writer& out, const QList<Column>& columns, const QList<Value>& values);

} // namespace Token
