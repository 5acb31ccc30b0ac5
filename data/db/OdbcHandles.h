#pragma once

#include "Link.h"

#include <QString>
#include <QStringList>

// Direct calls on ODBC handles (SQLHANDLE, passed as void*): the driver's words and what
// they mean, and what the driver says of itself.

/// The driver's messages (SQLGetDiagRecW), and the SQLSTATE and native error of each record,
/// for the statement `statement` and then the connection `connection`; either may be null.
struct OdbcDiagnostics
{
    QStringList messages;
    QStringList states;
    QList<int> natives;
};
OdbcDiagnostics odbcDiagnostics(void* statement, void* connection);

/// The failure that the driver reports for `statement` (may be null) on `connection`: its
/// messages joined (`fallback` when it has none), lost when an SQLSTATE is of class 08 or
/// the driver reports the connection dead, a conflict for SQLSTATE 40001 or 40P01.
LinkFailure odbcFailure(void* statement, void* connection, const QString& fallback);

/// Whether the driver offers transactions at serializable isolation on `connection`.
bool odbcOffersSerializable(void* connection);

/// The database's product name as the driver reports it ("PostgreSQL", "SQLite", ...).
QString odbcDatabaseProduct(void* connection);

/// The driver's identifier quote (SQL_IDENTIFIER_QUOTE_CHAR); empty when it quotes none.
QString odbcIdentifierQuote(void* connection);

/// The driver's name and version and the database's product and version.
QString odbcDriverDescription(void* connection);
