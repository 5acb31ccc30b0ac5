/*
 * Gives a test fixture its own Qt SQL connection, SQLite or ODBC according to the parsed setting.
 * Each object registers a uniquely named connection, and the methods look it up by that name
 * instead of keeping a QSqlDatabase member, so that the destructor can remove it cleanly. Errors
 * all go to fail(), which does not return, so callers have no result to check. As Qt requires, an
 * object is to be used on the thread that created it.
 */
#include "FixtureSql.h"

#include "ConnectionString.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtGlobal>

namespace {

// Prefers the database's own words; error.text() covers failures where the database said nothing,
// such as a driver that did not load.
QString errorText(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace

FixtureSql::FixtureSql(const QString& setting, const std::optional<QString>& password)
    : m_setting(setting)
{
    static QAtomicInt counter;
    // The number keeps names apart ("fixture:0", "fixture:1"), since addDatabase replaces an
    // existing connection of the same name.
    m_connectionName = QStringLiteral("fixture:%1").arg(counter.fetchAndAddRelaxed(1));
    const ConnectionTarget target = ConnectionTarget::parse(setting);
    m_sqlite = target.kind == ConnectionTarget::Kind::Sqlite;

    QSqlDatabase db = QSqlDatabase::addDatabase(
        m_sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"), m_connectionName);
    if (m_sqlite) {
        db.setDatabaseName(target.target);
        // Waits up to 10 s for a lock held by another connection instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db.setDatabaseName(
            qtOdbcDatabaseName(password ? withPassword(target.target, *password) : target.target));
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15"));
    }
    if (!db.open())
        fail(QStringLiteral("connect"), errorText(db.lastError()));
}

FixtureSql::~FixtureSql()
{
    {
        // The inner scope destroys this handle before removeDatabase, which otherwise warns that
        // the connection is still in use. `false` keeps the lookup from opening it.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool FixtureSql::isPostgres() const
{
    // Goes by the text of the setting, so the ODBC string has to mention PostgreSQL, for instance
    // in its driver name.
    return !m_sqlite && m_setting.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive);
}

void FixtureSql::begin()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction())
        fail(QStringLiteral("begin"), errorText(db.lastError()));
}

void FixtureSql::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // If prepare fails, binding and running are skipped, and lastError() still holds the reason.
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok)
        fail(sql, errorText(query.lastError()));
}

QList<QStringList> FixtureSql::rows(const QString& sql, const QString& nullText)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // Has to be set before exec; the driver then need not cache rows already passed.
    query.setForwardOnly(true);
    if (!query.exec(sql))
        fail(sql, errorText(query.lastError()));
    QList<QStringList> rows;
    const int columns = query.record().count();
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < columns; ++i) {
            const QVariant value = query.value(i);
            row << (value.isNull() ? nullText : value.toString());
        }
        rows << row;
    }
    return rows;
}

void FixtureSql::fail(const QString& what, const QString& message) const
{
    // qFatal ends the program, which is what makes [[noreturn]] hold.
    qFatal("test fixture: %s on %s failed: %s", qPrintable(what), qPrintable(m_setting),
           qPrintable(message));
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}
