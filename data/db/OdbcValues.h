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
/// same kind, with room for the value, takes it in place. Throws LinkFailure.
void odbcBind(void* statement, void* connection, const QList<QVariant>& values,
              OdbcParameters& buffers);

/// A column as described by the driver: its name (SQLDescribeColW) and its type
/// (SQL_DESC_TYPE), nothing that makes a driver ask its server.
struct OdbcColumn
{
    QString name;
    short type = 0; // SQL data type
};
std::vector<OdbcColumn> odbcColumns(void* statement, void* connection);

/// The current row's value of `column` (1-based): integers as qint64, exact decimals as
/// their text, floats as double, anything else as text read whole with SQLGetData in
/// SQL_C_WCHAR, however many calls that takes (truncation, SQL_NO_TOTAL); NULL as a null
/// QVariant. Throws LinkFailure, with the driver's words, for a value not read whole.
QVariant odbcValue(void* statement, void* connection, unsigned short column, short type);
