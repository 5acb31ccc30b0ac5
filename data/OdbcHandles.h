#pragma once

#include <QString>
#include <QVariant>

// Direct calls on the ODBC handles behind Qt's ODBC driver, for what Qt does not expose.
// Handles of other drivers are ignored.

/// Bounds the statement behind `statementHandle` (QSqlResult::handle()) to `seconds`.
void setStatementTimeout(const QVariant& statementHandle, int seconds);

/// The driver's name and version and the database's product and version, as the ODBC
/// driver reports them for `connectionHandle` (QSqlDriver::handle()).
QString odbcDriverDescription(const QVariant& connectionHandle);
