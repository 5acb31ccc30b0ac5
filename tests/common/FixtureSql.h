#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class OdbcSql;
struct sqlite3;

/// A connection of the fixture's own to the database of one connection setting, open for
/// the life of the object: an "sqlite:" file through SQLite's API, anything else through the
/// ODBC API (OdbcSql), both apart from the data layer. Any failure ends the test program with
/// the driver's message.
class FixtureSql
{
public:
    FixtureSql(const QString& setting, const std::optional<QString>& password = {});
    ~FixtureSql();
    FixtureSql(const FixtureSql&) = delete;
    FixtureSql& operator=(const FixtureSql&) = delete;

    /// Whether the setting names an SQLite file.
    bool isSqlite() const { return m_sqlite != nullptr; }
    /// Whether the database is the PostgreSQL server.
    bool isPostgres() const;

    /// Starts a transaction that lasts until commit or the end of the connection.
    void begin();
    /// Runs one statement, binding `values` to its "?" placeholders in order.
    void exec(const QString& sql, const QVariantList& values = {});
    /// The rows of a select, each value as text, null as `nullText`.
    QList<QStringList> rows(const QString& sql, const QString& nullText);

private:
    [[noreturn]] void fail(const QString& what) const;

    QString m_setting;
    sqlite3* m_sqlite = nullptr;
    std::unique_ptr<OdbcSql> m_odbc;
};

/// `name` in double quotes, as every database the tests use takes it.
QString quoted(const QString& name);
