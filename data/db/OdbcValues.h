#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

// Values in and out of an ODBC statement, in wide form.

/// The bound buffers of a statement's parameters. They stay bound from one execution to the
/// next and take each new value in place: binding again makes some drivers prepare the
/// statement again (FreeTDS: another sp_prepexec and an sp_unprepare).
struct OdbcParameters
{
    enum class Kind
    {
        Unbound,
        Integer,
        Double,
        Text // text or NULL
    };
    std::vector<Kind> kinds;
    std::vector<std::vector<char16_t>> texts; // capacity: the column size bound, + 1
    std::vector<long long> integers;
    std::vector<double> doubles;
    std::vector<std::int64_t> indicators; // SQLLEN
};

/// Binds `values` by position on `statement` (SQLHSTMT): text as SQL_C_WCHAR / SQL_WVARCHAR
/// (column size 4000, or the text's length where longer) with its length, integers as
/// 64-bit, doubles as such, invalid or null values as NULL. A position already bound to the
/// same kind, with room for the value, takes it in place. Throws LinkFailure, also for text
/// that is not valid UTF-16 (checkUtf16).
void odbcBind(void* statement, void* connection, const QList<QVariant>& values,
              OdbcParameters& buffers);

/// A column as described by the driver: its name (SQLDescribeColW), and nothing that makes a
/// driver ask its server (every value is read as text).
struct OdbcColumn
{
    QString name;
};
std::vector<OdbcColumn> odbcColumns(void* statement, void* connection);

/// How a driver's text is read: in wide form (SQL_C_WCHAR), or, where the driver would
/// convert bytes that are not UTF-8 into other characters (the SQLite ODBC driver), as the
/// bytes it holds (SQL_C_BINARY) decoded as strict UTF-8.
enum class OdbcText
{
    Wide,
    Utf8Bytes
};

/// The current row's value of `column` (1-based, named `name`) as text, whatever type the
/// driver described: numbers as the driver writes them, text read whole with SQLGetData,
/// however many calls that takes (truncation, SQL_NO_TOTAL, a NUL inside the text); NULL as
/// a null QVariant. Throws LinkFailure, with the driver's words, for a value not read whole,
/// and for text that is not valid UTF-8 (OdbcText::Utf8Bytes).
QVariant odbcValue(void* statement, void* connection, unsigned short column, const QString& name,
                   OdbcText text);
