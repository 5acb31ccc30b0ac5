#pragma once

// One open connection to a database through its own C API: ODBC (OdbcLink) or SQLite
// (SqliteLink). Connection keeps its promises on top of these; a link only says what the
// driver did, in the driver's own words.

#include "ConnectionConfig.h"
#include "DatabaseFailure.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

struct sqlite3;

/// A failure that a link reports, with the driver's words and what they mean.
class LinkFailure : public DatabaseFailure
{
public:
    LinkFailure(const QString& message, bool lost, bool conflict)
        : DatabaseFailure(message), m_lost(lost), m_conflict(conflict)
    {
    }
    /// The connection is gone: an SQLSTATE of class 08, or the driver reports it dead.
    bool lost() const { return m_lost; }
    /// Another connection's transaction got in the way (SQLSTATE 40001, 40P01).
    bool conflict() const { return m_conflict; }

private:
    bool m_lost;
    bool m_conflict;
};

/// One statement prepared on a link, run again with new values. Its text has positional
/// placeholders ("?"). Freed before its link.
class LinkStatement
{
public:
    virtual ~LinkStatement() = default;
    /// Asks the driver, from any thread, to give up what the statement runs now. Valid as
    /// long as the statement lives.
    virtual std::function<void()> canceller() = 0;
    /// Binds `values` by position (text, 64-bit integers, doubles; an invalid or null value
    /// as NULL), runs the statement and, where `rows` is given, reads every row whole, as
    /// the database holds it: through ODBC every value as text, whatever type the driver
    /// described (numbers as the driver writes them); from an SQLite file each value as its
    /// storage class holds it (integers as 64-bit, reals as doubles, text as text); NULL as a
    /// null QVariant. Columns are named as the driver names them. Throws LinkFailure; a value
    /// that cannot be read whole, text that is not valid UTF-8 in an SQLite database, and a
    /// text value that is not valid UTF-16 (TextCheck.h) are such failures.
    virtual void run(const QList<QVariant>& values, ResultRows* rows) = 0;
};

/// An open connection. Used on one thread at a time; a statement's canceller from any.
class Link
{
public:
    enum class Transactions
    {
        None,
        Driver,   // the driver's own, at serializable isolation (beginSerializable)
        Immediate // "BEGIN IMMEDIATE" as a statement (SQLite, also through ODBC)
    };

    /// The SQL a statement is written in for this database (see Statement::sqlServer).
    enum class Dialect
    {
        Standard,
        SqlServer
    };

    virtual ~Link() = default;
    virtual std::unique_ptr<LinkStatement> prepare(const QString& sql) = 0;
    virtual Dialect dialect() const { return Dialect::Standard; }
    /// `identifier` quoted as the driver quotes identifiers.
    virtual QString quote(const QString& identifier) const = 0;
    /// The driver's name and version, and the database's.
    virtual QString description() = 0;
    virtual Transactions transactions() const = 0;
    /// Driver transactions: serializable isolation (set once per connection), autocommit off.
    virtual void beginSerializable()
    {
        throw LinkFailure(QStringLiteral("no transactions"), false, false);
    }
    /// Ends a driver transaction (commit or rollback) and turns autocommit back on. Throws
    /// LinkFailure when the end fails; false when only autocommit could not be restored.
    virtual bool endTransaction(bool /*commit*/) { return false; }

    /// The native handles, for the connection test's catalog look-ups: an ODBC connection
    /// handle (SQLHDBC) or an SQLite database; null for the other kind.
    virtual void* odbcConnection() { return nullptr; }
    virtual sqlite3* sqliteDatabase() { return nullptr; }
};

/// What an ODBC login is given: the drivers' own limits, read-only access.
struct OdbcLoginOptions
{
    int loginSeconds = 15;
    // SQL_ATTR_CONNECTION_TIMEOUT, and SQL_ATTR_QUERY_TIMEOUT where the driver keeps it on
    // the workstation (not psqlODBC, which would send it as statements of its own)
    int statementSeconds = 30;
    bool readOnly = false;
};

/// Connects with `connectionString` (SQLDriverConnectW, no prompt). Throws LoginFailure
/// (LoginFailure.h) with the driver's words, states and native errors.
std::unique_ptr<Link> openOdbcLink(const QString& connectionString,
                                   const OdbcLoginOptions& options);

/// Opens the SQLite file at `path` ("mode=rw", or "mode=ro" when `readOnly`: a missing file
/// is an error), waiting up to `busyMilliseconds` for another connection's lock. Throws
/// DatabaseFailure with SQLite's words.
std::unique_ptr<Link> openSqliteLink(const QString& path, bool readOnly, int busyMilliseconds);
