#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class QSqlError;

// Direct calls on the ODBC handles behind Qt's ODBC driver, for what Qt does not expose.
// Handles of other drivers are ignored.

/// A function that asks the driver, from any thread, to cancel what the statement behind
/// `statementHandle` (QSqlResult::handle()) is running; empty for another driver's handle.
/// The statement must outlive every call of it.
std::function<void()> odbcCanceller(const QVariant& statementHandle);

/// Whether `error`, reported for the statement behind `statementHandle` on the connection
/// behind `connectionHandle` (QSqlDriver::handle()), says that the connection is gone:
/// an SQLSTATE of class 08, or the driver reports the connection dead.
bool odbcConnectionLost(const QSqlError& error, const QVariant& statementHandle,
                        const QVariant& connectionHandle);

/// The driver's name and version and the database's product and version, as the ODBC
/// driver reports them for `connectionHandle` (QSqlDriver::handle()).
QString odbcDriverDescription(const QVariant& connectionHandle);
