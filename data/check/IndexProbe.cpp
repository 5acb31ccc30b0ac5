/*
 * Lists a table's indexes over a data source's open connection and decides whether one of them
 * serves the station's look-ups. CheckIndex passes a function to DataSource::inspect, which takes
 * the ODBC or the SQLite path by the handle that the link has. Both paths deliver the same
 * TableIndex list, from which servingIndex chooses. When none fits, createIndex writes the
 * statement to propose, which is returned as text and not run. A Failure that reaches CheckIndex
 * becomes the state Unknown.
 */
#include "IndexProbe.h"

#include "DatabaseFailure.h"
#include "Failure.h"
#include "Link.h"

#include <QMap>
#include <QVariant>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

namespace {

// ODBC numbers diagnostic records from 1. The fallback text matters, because odbcIndexes takes an
// empty message for success.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    QStringList messages;
    SQLWCHAR state[6], text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT record = 1;
         SQLGetDiagRecW(type, handle, record, state, &native, text, 1024, &length) == SQL_SUCCESS;
         ++record)
        messages << QString::fromUtf16(reinterpret_cast<const char16_t*>(text),
                                       qMin<qsizetype>(length, 1023));
    return messages.isEmpty() ? QStringLiteral("SQLStatistics failed")
                              : messages.join(QLatin1Char(' '));
}

QString wideColumn(SQLHSTMT statement, SQLUSMALLINT column)
{
    char16_t text[512];
    SQLLEN length = 0;
    const SQLRETURN r = SQLGetData(statement, column, SQL_C_WCHAR, text, sizeof text, &length);
    if (!SQL_SUCCEEDED(r) || length == SQL_NULL_DATA)
        return {};
    // SQLGetData reports the length in bytes, so "TA002" comes as 10 and gives 5 characters. The
    // cap of 511 leaves out the terminator's place in the buffer.
    return QString::fromUtf16(text, qMin<qsizetype>(length / 2, 511));
}

QList<TableIndex> odbcIndexes(SQLHANDLE connection, const QString& table)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement)))
        throw DatabaseFailure(diagnostics(SQL_HANDLE_DBC, connection));
    // SQLStatisticsW takes a pointer to non-const text, so it gets a copy of its own and the
    // caller's string stays untouched.
    QString name = table;
    SQLRETURN r =
        SQLStatisticsW(statement, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(name.data()),
                       static_cast<SQLSMALLINT>(name.size()), SQL_INDEX_ALL, SQL_QUICK);
    // The inner map sorts by key position, so the columns come out in key order whatever the order
    // of the rows; `order` keeps the indexes as the driver first named them.
    QMap<QString, QMap<int, QString>> columns; // index name -> position -> column
    QStringList order;
    // If SQLStatisticsW failed, the loop is not entered and r keeps the error. A complete listing
    // ends with SQL_NO_DATA, which is how the code below tells the two apart.
    while (SQL_SUCCEEDED(r) && SQL_SUCCEEDED(r = SQLFetch(statement))) {
        // Columns 6 to 9 are the index name, row type, key position and column name. They are read
        // in rising order, since ODBC drivers may refuse SQLGetData in any other.
        const QString index = wideColumn(statement, 6);
        // Starting from SQL_TABLE_STAT makes a row whose type cannot be read count as table
        // statistics, which belong to no index and are skipped.
        SQLSMALLINT type = SQL_TABLE_STAT, position = 0;
        SQLGetData(statement, 7, SQL_C_SSHORT, &type, 0, nullptr);
        SQLGetData(statement, 8, SQL_C_SSHORT, &position, 0, nullptr);
        if (type == SQL_TABLE_STAT || index.isEmpty())
            continue;
        if (!columns.contains(index))
            order << index;
        columns[index][position] = wideColumn(statement, 9);
    }
    // The diagnostics belong to the statement handle, so they are read before it is freed; the
    // throw comes after, so that the handle does not leak.
    const QString message = r == SQL_NO_DATA ? QString() : diagnostics(SQL_HANDLE_STMT, statement);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    if (!message.isEmpty())
        throw DatabaseFailure(message);
    QList<TableIndex> indexes;
    for (const QString& index : order)
        indexes << TableIndex{index, columns[index].values()};
    return indexes;
}

QList<TableIndex> sqliteIndexes(sqlite3* db, const QString& table)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT il.name, ii.name FROM pragma_index_list(?) AS il, "
                           "pragma_index_info(il.name) AS ii ORDER BY il.seq, ii.seqno",
                           -1, &statement, nullptr) != SQLITE_OK)
        throw DatabaseFailure(QString::fromUtf8(sqlite3_errmsg(db)));
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QList<TableIndex> indexes;
    int r;
    while ((r = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto text = [statement](int column) {
            return QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
        };
        const QString index = text(0);
        if (indexes.isEmpty() || indexes.last().name != index)
            indexes << TableIndex{index, {}};
        // An expression's column has a null name, which becomes an empty text and so keeps its
        // place in the key.
        indexes.last().columns << text(1);
    }
    const QString message = r == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    if (!message.isEmpty())
        throw DatabaseFailure(message);
    return indexes;
}

// 列印 with 品名 and LotNo gives the index name IX_列印_品名_LotNo, quoted as one identifier.
QString createIndex(const Link& link, const QString& table, const QStringList& columns)
{
    QStringList quoted;
    for (const QString& column : columns)
        quoted << link.quote(column);
    const QString name = QStringLiteral("IX_%1_%2").arg(table, columns.join(QLatin1Char('_')));
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(link.quote(name), link.quote(table), quoted.join(QLatin1String(", ")));
}

// The first of `indexes` whose first columns.size() columns are `columns` in any order.
const TableIndex* servingIndex(const QList<TableIndex>& indexes, const QStringList& columns)
{
    for (const TableIndex& index : indexes) {
        // Also keeps at(i) below within range. For 品名 and LotNo, an index on LotNo, 品名, 製造日期
        // serves; one that starts with 製造日期 does not.
        if (index.columns.size() < columns.size())
            continue;
        bool serves = true;
        for (qsizetype i = 0; i < columns.size() && serves; ++i)
            serves = columns.contains(index.columns.at(i), Qt::CaseInsensitive);
        // The pointer leads into the caller's list and is valid only as long as that list.
        if (serves)
            return &index;
    }
    return nullptr;
}

} // namespace

IndexCheck CheckIndex(DataSource& source, const QString& table, const QStringList& columns)
{
    // Filled on the data source's thread; shared, since a look-up that is given up may
    // still end later.
    auto check = std::make_shared<IndexCheck>();
    try {
        source.inspect([check, table, columns](Link& link) {
            const QList<TableIndex> indexes = link.odbcConnection()
                                                  ? odbcIndexes(link.odbcConnection(), table)
                                                  : sqliteIndexes(link.sqliteDatabase(), table);
            if (const TableIndex* index = servingIndex(indexes, columns)) {
                check->state = IndexCheck::State::Indexed;
                check->index = index->name;
            } else {
                check->state = IndexCheck::State::NotIndexed;
                check->createIndex = createIndex(link, table, columns);
            }
        });
    } catch (const Failure& failure) {
        // A fresh object, not *check, because a look-up that was given up may still write to the
        // shared one.
        IndexCheck unknown;
        unknown.state = IndexCheck::State::Unknown;
        unknown.message = failure.message();
        return unknown;
    }
    return *check;
}
