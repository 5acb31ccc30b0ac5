#include "OdbcHandles.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace {

SQLHANDLE odbcHandle(const QVariant& handle)
{
    // Qt's ODBC driver hands its handles out as QVariants of type SQLHANDLE (void*).
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return SQL_NULL_HANDLE;
    return *static_cast<const SQLHANDLE*>(handle.constData());
}

QString info(SQLHDBC connection, SQLUSMALLINT type)
{
    SQLCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetInfo(connection, type, buffer, sizeof buffer, &length);
    if (!SQL_SUCCEEDED(r))
        return QStringLiteral("?");
    return QString::fromUtf8(reinterpret_cast<const char*>(buffer)).trimmed();
}

} // namespace

void setStatementTimeout(const QVariant& statementHandle, int seconds)
{
    const SQLHANDLE statement = odbcHandle(statementHandle);
    if (statement == SQL_NULL_HANDLE)
        return;
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), 0);
}

QString odbcDriverDescription(const QVariant& connectionHandle)
{
    const SQLHANDLE connection = odbcHandle(connectionHandle);
    if (connection == SQL_NULL_HANDLE)
        return {};
    return QStringLiteral("%1 %2 (%3 %4)")
        .arg(info(connection, SQL_DRIVER_NAME), info(connection, SQL_DRIVER_VER),
             info(connection, SQL_DBMS_NAME), info(connection, SQL_DBMS_VER));
}
