/*
 * Passes each call to one of two back ends, chosen once in the constructor from the parsed
 * setting: OdbcSql, or an SQLite handle used directly. Just one of m_odbc and m_sqlite is set
 * afterwards, and the methods branch on m_odbc. SQLite statements are prepared, bound, stepped to
 * their end and finalized within one call, and any unexpected code goes to fail(), which doesn't
 * return.
 */
#include "FixtureSql.h"

#include "ConnectionString.h"
#include "OdbcSql.h"

#include <QLocale>
#include <QtGlobal>
#include <sqlite3.h>

// The password matters to the ODBC branch only; SQLite ignores it.
FixtureSql::FixtureSql(const QString& setting, const std::optional<QString>& password)
    : m_setting(setting)
{
    const ConnectionTarget target = ConnectionTarget::parse(setting);
    if (target.kind != ConnectionTarget::Kind::Sqlite) {
        m_odbc = std::make_unique<OdbcSql>(target.target, password);
        return;
    }
    if (sqlite3_open_v2(target.target.toUtf8().constData(), &m_sqlite,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        fail(QStringLiteral("connect"));
    // Waits up to 10 seconds for a lock that another connection holds, instead of failing at once
    // as busy.
    sqlite3_busy_timeout(m_sqlite, 10000);
}

FixtureSql::~FixtureSql()
{
    // Does nothing for an ODBC connection, where the handle is null.
    sqlite3_close(m_sqlite);
}

bool FixtureSql::isPostgres() const
{
    // Goes by the text of the setting, so a PostgreSQL setting must contain that word, in any
    // case, for instance in its driver's name.
    return m_odbc && m_setting.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive);
}

void FixtureSql::begin()
{
    // ODBC has no call to begin a transaction, so OdbcSql turns autocommit off instead.
    if (m_odbc)
        m_odbc->begin();
    else
        exec(QStringLiteral("BEGIN"));
}

namespace {

// A prepared SQLite statement, finalized at the end of its scope.
struct SqliteStatement
{
    sqlite3_stmt* handle = nullptr;
    ~SqliteStatement() { sqlite3_finalize(handle); }
};

bool bind(sqlite3_stmt* statement, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        const int number = i + 1;
        // Null is tested first because a null QVariant can still have a type, and a null Int would
        // otherwise be stored as 0. SQLITE_TRANSIENT makes SQLite copy blobs and texts, whose
        // temporaries are gone once the bind call returns.
        int code;
        if (value.isNull())
            code = sqlite3_bind_null(statement, number);
        else if (value.typeId() == QMetaType::Double)
            code = sqlite3_bind_double(statement, number, value.toDouble());
        else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
            code = sqlite3_bind_int64(statement, number, value.toLongLong());
        else if (value.typeId() == QMetaType::QByteArray)
            code = sqlite3_bind_blob(statement, number, value.toByteArray().constData(),
                                     int(value.toByteArray().size()), SQLITE_TRANSIENT);
        else
            code = sqlite3_bind_text16(statement, number, value.toString().utf16(),
                                       int(value.toString().size() * 2), SQLITE_TRANSIENT);
        if (code != SQLITE_OK)
            return false;
    }
    return true;
}

// A value as the tests compare it: a real in its shortest exact form ("1200", "1200.5").
QString text(sqlite3_stmt* statement, int column, const QString& nullText)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return nullText;
    case SQLITE_FLOAT:
        return QString::number(sqlite3_column_double(statement, column), 'g',
                               QLocale::FloatingPointShortest);
    default:
        // Integers and blobs come here too, and SQLite converts them to text. The size is in
        // bytes, so "abc" reports 6 and yields 3 characters.
        return QString::fromUtf16(
            static_cast<const char16_t*>(sqlite3_column_text16(statement, column)),
            sqlite3_column_bytes16(statement, column) / 2);
    }
}

} // namespace

void FixtureSql::exec(const QString& sql, const QVariantList& values)
{
    if (m_odbc)
        return m_odbc->exec(sql, values);
    // Only the first statement in `sql` is compiled; text after it is ignored.
    SqliteStatement statement;
    if (sqlite3_prepare16_v2(m_sqlite, sql.utf16(), -1, &statement.handle, nullptr) != SQLITE_OK ||
        !bind(statement.handle, values))
        fail(sql);
    int code;
    // Rows the statement may return are discarded, but it must be stepped until done for all its
    // work to happen.
    while ((code = sqlite3_step(statement.handle)) == SQLITE_ROW) {
    }
    if (code != SQLITE_DONE)
        fail(sql);
}

QList<QStringList> FixtureSql::rows(const QString& sql, const QString& nullText)
{
    if (m_odbc)
        return m_odbc->rows(sql, nullText);
    SqliteStatement statement;
    if (sqlite3_prepare16_v2(m_sqlite, sql.utf16(), -1, &statement.handle, nullptr) != SQLITE_OK)
        fail(sql);
    QList<QStringList> rows;
    const int columns = sqlite3_column_count(statement.handle);
    int code;
    while ((code = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < columns; ++i)
            row << text(statement.handle, i, nullText);
        rows << row;
    }
    // The loop also ends on an error midway, such as a lock; this check keeps a partial result
    // from passing as a full one.
    if (code != SQLITE_DONE)
        fail(sql);
    return rows;
}

void FixtureSql::fail(const QString& what) const
{
    qFatal("test fixture: %s on %s failed: %s", qPrintable(what), qPrintable(m_setting),
           m_sqlite ? sqlite3_errmsg(m_sqlite) : "cannot open the file");
}

QString quoted(const QString& name)
{
    // The name goes in unchanged, so it must not contain a double quote itself.
    return QLatin1Char('"') + name + QLatin1Char('"');
}
