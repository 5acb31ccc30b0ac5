#pragma once

// A connection of the fixture's own through an ODBC connection string, on the ODBC API in
// wide form: text goes out as SQL_C_WCHAR parameters and comes back through SQLGetData with
// SQL_C_WCHAR, whole, whatever the driver's own character handling. It is written apart from
// the data layer, so that the tests' rows never pass through the code under test. Any failure
// ends the test program with the driver's message.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class OdbcSql
{
public:
    /// Connects with `setting` (an ODBC connection string), "PWD=<password>" joined to it.
    OdbcSql(const QString& setting, const std::optional<QString>& password);
    ~OdbcSql();
    OdbcSql(const OdbcSql&) = delete;
    OdbcSql& operator=(const OdbcSql&) = delete;

    /// Ends autocommit: a transaction lasts until the end of the connection.
    void begin();
    /// Runs one statement, binding `values` (text, double, integer or null, typed by the
    /// variant's type) to its "?" in order.
    void exec(const QString& sql, const QVariantList& values = {});
    /// The rows of a select, each value as text, null as `nullText`.
    QList<QStringList> rows(const QString& sql, const QString& nullText);

private:
    [[noreturn]] void fail(const QString& what, short handleType, void* handle) const;
    void* statement(const QString& sql, const QVariantList& values, QList<QByteArray>& buffers);

    void* m_env = nullptr;
    void* m_dbc = nullptr;
    QString m_setting;
};
