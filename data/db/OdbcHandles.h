#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QSqlError;

// Direct calls on the ODBC handles behind Qt's ODBC driver, for what Qt does not expose.
// Handles of other drivers are ignored.

/// The handle (SQLHANDLE) behind a handle that Qt's ODBC driver hands out as a QVariant
/// (QSqlResult::handle(), QSqlDriver::handle()); null for another driver's handle.
void* odbcHandle(const QVariant& handle);

/// A function that asks the driver, from any thread, to cancel what the statement behind
/// `statementHandle` (QSqlResult::handle()) is running; empty for another driver's handle.
/// The statement must outlive every call of it.
std::function<void()> odbcCanceller(const QVariant& statementHandle);

/// The SQLSTATEs that the driver reports for the statement behind `statementHandle` and
/// for the connection behind `connectionHandle` (either may be invalid), with the one Qt
/// kept in `error`.
QStringList odbcSqlStates(const QSqlError& error, const QVariant& statementHandle,
                          const QVariant& connectionHandle);

/// Whether `error`, reported for the statement behind `statementHandle` on the connection
/// behind `connectionHandle` (QSqlDriver::handle()), says that the connection is gone:
/// an SQLSTATE of class 08, or the driver reports the connection dead.
bool odbcConnectionLost(const QSqlError& error, const QVariant& statementHandle,
                        const QVariant& connectionHandle);

/// Sets the connection behind `connectionHandle` to serializable transactions, where the
/// driver offers them; false where it does not.
bool odbcSetSerializable(const QVariant& connectionHandle);

/// The database's product name as the driver reports it ("PostgreSQL", "SQLite", ...).
QString odbcDatabaseProduct(const QVariant& connectionHandle);

/// The driver's name and version and the database's product and version, as the ODBC
/// driver reports them for `connectionHandle` (QSqlDriver::handle()).
QString odbcDriverDescription(const QVariant& connectionHandle);
