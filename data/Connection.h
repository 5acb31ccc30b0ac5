#pragma once

#include "Statement.h"

#include <QSqlDatabase>
#include <vector>

class CallProgress;

/// What a data source's connection thread needs to connect.
struct ConnectionConfig
{
    QString name;    // the data source's name, for messages
    QString setting; // a connection setting as ConnectionSettings holds it
    PasswordSource password;
    WaitBounds bounds;
};

/// The rows of a select, under the column names the statement declares.
struct ResultRows
{
    QStringList columns;
    std::vector<QList<QVariant>> rows;
};

/// One data source's connection, used only on the thread that made it (ConnectionThread).
/// It connects at the first statement, keeps the connection for the next ones and drops it
/// after any failure. A select that fails because the kept connection is gone (SQLSTATE
/// class 08, or the driver reports the connection dead) is tried once more on a fresh one;
/// nothing is tried again after a timeout or any other error. An insert is never repeated:
/// before one runs on a kept connection, a trivial select proves that the connection still
/// answers, else a fresh one is made (not inside a transaction: see begin()).
///
/// Each wait is announced to `progress` with its bound (the credential store, the login,
/// each statement) together with the way to cancel it, so that the waiting thread can
/// enforce the bound whatever the driver does. Every failure throws DatabaseFailure with the
/// driver's message, never containing the password.
class Connection
{
public:
    explicit Connection(ConnectionConfig config);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ResultRows select(const Statement& statement, const Parameters& parameters,
                      CallProgress& progress);
    void execute(const Statement& statement, const Parameters& parameters,
                 CallProgress& progress);
    /// Connects (if not connected) and returns the driver's name and version.
    QString driverDescription(CallProgress& progress);

    /// Begins a transaction that keeps a check and the insert it decides on together: at
    /// serializable isolation through the driver, or "BEGIN IMMEDIATE" on SQLite, which
    /// takes the database's write lock at once. False, doing nothing, where the driver
    /// offers no transactions. Statements inside it are never tried again.
    bool begin(CallProgress& progress);
    /// Commits; throws SerializationFailure when another connection's transaction got in
    /// the way. Any failure drops the connection, and with it the transaction.
    void commit(CallProgress& progress);
    /// Undoes the open transaction, if any; a failure drops the connection. Never throws.
    void rollback(CallProgress& progress) noexcept;
    bool isConnected() const { return m_connected; }

private:
    QSqlDatabase database() const;
    void connect(CallProgress& progress);
    void disconnect();
    bool answers(CallProgress& progress);
    void useTransactions();
    void command(const QString& sql, CallProgress& progress);
    [[noreturn]] void fail(const QVariant& statementHandle, const QSqlError& error);
    QString expand(const QString& text) const;
    ResultRows run(const Statement& statement, const Parameters& parameters, bool keepRows,
                   CallProgress& progress);

    ConnectionConfig m_config;
    QString m_connectionName;
    bool m_connected = false;
    bool m_sqlite = false;
    enum class Transactions
    {
        None,
        Driver,   // the driver's, at serializable isolation
        Immediate // "BEGIN IMMEDIATE" as a statement (SQLite)
    };
    Transactions m_transactions = Transactions::None;
    bool m_inTransaction = false;
};
