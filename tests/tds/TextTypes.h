#pragma once

// What SQL Server does with the ERP's older and code-page types that SQLite has no notion
// of: text, ntext and money columns on the wire; varchar bytes in code page 950 sent as
// stored and converted to nvarchar as the server converts them (Big5's user-defined
// characters to the private use area, U+E000 on); and error 306 for sorting text or ntext.

#include "Types.h"

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

/// The type of a column declared "text", "ntext" or "money" (lower case), into `type`;
/// false for any other name.
bool longOrMoneyType(const QString& name, ColumnType& type);

/// TYPE_INFO of a text, ntext or money column, as COLMETADATA carries it (with the table
/// name of text and ntext).
void writeLongOrMoneyTypeInfo(Writer& out, const ColumnType& type);
/// A text, ntext or money value. Text in a text column goes out in code page 950; bytes
/// (a blob) as they are.
void writeLongOrMoneyValue(Writer& out, const ColumnType& type, const Value& value);

/// `bytes` in code page 950 as SQL Server converts them to nvarchar: the user-defined
/// ranges (0xFA40-0xFEFE, 0x8E40-0xA0FE, 0x8140-0x8DFE, 0xC6A1-0xC8FE) to U+E000-U+F848,
/// the rest as the system's CP950 has it.
QString fromCp950WithUserDefined(const QByteArray& bytes);

/// `sql` with each "CAST(<column> AS nvarchar(<n>|max))" turned into the function that
/// converts as SQL Server does (registerNvarcharCast).
QString withNvarcharCasts(const QString& sql);
/// Registers that function on `db`.
void registerNvarcharCast(sqlite3* db);
/// Whether the current row's value of `column` was cast to nvarchar(max): such a column goes
/// out as nvarchar(max), as SQL Server types it.
bool castToNvarcharMax(sqlite3_stmt* statement, int column);

/// SQL Server's message 306 when `sql` sorts by a column that a table of `db` declares
/// text or ntext; empty text otherwise.
QString sortRefusal(sqlite3* db, const QString& sql);
