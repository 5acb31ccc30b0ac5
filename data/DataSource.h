#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QSqlDatabase;

/// A statement text whose table and column names stand in braces ("{MOCTA}"), to be quoted
/// with the connected driver's own identifier quoting, and whose values are named
/// parameters (":lot"). `columns` names the result columns of a select in order; fields are
/// found by these names, whatever names the driver reports.
struct Statement
{
    QString text;
    QStringList columns;
};

/// Named parameter values, bound in the order given.
using Parameters = QList<std::pair<QString, QVariant>>;

/// One database reached through one connection setting (see ConnectionSettings), holding at
/// most one open result. The connection opens at the first statement, stays open for the
/// next ones and is dropped after a failure. A select that fails on a connection kept from
/// earlier is tried once more on a fresh one; an insert is never repeated, and before one runs
/// on a kept connection a trivial select ("SELECT 1") proves that the connection still
/// answers (else a fresh one is made), so a connection that went stale while idle neither
/// fails a statement nor writes a row twice.
/// Logins give up after 15 s and statements after 30 s with the driver's message.
/// Every failure throws DatabaseFailure with the driver's message.
class DataSource
{
public:
    /// Supplies the password to join to an ODBC connection string when connecting, or
    /// nothing. Called at each login, never at construction.
    using PasswordSource = std::function<std::optional<QString>()>;

    DataSource(QString name, QString connectionSetting, PasswordSource password = {});
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    const QString& name() const { return m_name; }

    /// Ends the open result, if any. Closing a closed data source does nothing.
    void close();
    /// Runs a select and keeps its result open, its first row current.
    void select(const Statement& statement, const Parameters& parameters);
    /// Runs a statement that returns no rows. The data source is closed afterwards.
    void execute(const Statement& statement, const Parameters& parameters);

    /// The exact number of rows of the open result (0 when none is open).
    int rowCount() const;
    /// The current row's value as text; empty text for null or when there is no row.
    QString fieldText(const QString& column) const;
    /// The current row's value as a whole number: fractions rounded half to even, 0 for
    /// null or when there is no row. Throws ConversionFailure for a value that is no number
    /// or does not fit in 32 bits.
    int fieldInteger(const QString& column) const;

    /// Connects now (if not connected) and returns the driver's name and version as the
    /// driver reports them. Used by the settings editor's connection test.
    QString driverDescription();
    /// Connects now (if not connected) and hands the connection to `use`, for the catalog
    /// look-ups of the settings editor's connection test. Failures of `use` pass through.
    void inspect(const std::function<void(const QSqlDatabase&)>& use);
    /// Whether a connection is currently held.
    bool isConnected() const;

private:
    void connect();
    void disconnect();
    QString expand(const QString& text) const;
    void run(const Statement& statement, const Parameters& parameters, bool keepRows);
    const QVariant* field(const QString& column) const;

    QString m_name;
    QString m_setting;
    PasswordSource m_password;
    QString m_connectionName;
    bool m_connected = false;
    QStringList m_columns;
    std::vector<QList<QVariant>> m_rows;
};
