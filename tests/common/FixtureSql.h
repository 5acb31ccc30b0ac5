#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

/// A connection of the fixture's own to the database of one connection setting, open for
/// the life of the object. Any failure ends the test program with the driver's message.
class FixtureSql
{
public:
    FixtureSql(const QString& setting, const std::optional<QString>& password = {});
    ~FixtureSql();
    FixtureSql(const FixtureSql&) = delete;
    FixtureSql& operator=(const FixtureSql&) = delete;

    /// "QSQLITE", or "QODBC" for an ODBC connection string.
    bool isSqlite() const { return m_sqlite; }
    /// Whether the database is the PostgreSQL server.
    bool isPostgres() const;

    /// Starts a transaction that lasts until commit or the end of the connection.
    void begin();
    /// Runs one statement, binding `values` to its "?" placeholders in order.
    void exec(const QString& sql, const QVariantList& values = {});
    /// The rows of a select, each value as text, null as `nullText`.
    QList<QStringList> rows(const QString& sql, const QString& nullText);

private:
    [[noreturn]] void fail(const QString& what, const QString& message) const;

    QString m_connectionName;
    QString m_setting;
    bool m_sqlite = false;
};

/// `name` in double quotes, as every database the tests use takes it.
QString quoted(const QString& name);
