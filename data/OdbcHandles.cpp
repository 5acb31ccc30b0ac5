/*
 * Takes raw ODBC handles out of Qt's variants to cancel a statement, recognise a lost connection
 * and describe the driver. odbcHandle() turns a variant of any other type into SQL_NULL_HANDLE.
 * The public functions test for that before they call ODBC, and then return an empty function,
 * judge by the error code alone, or return empty text.
 */
#include "OdbcHandles.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#include <QSqlError>
#include <sql.h>
#include <sqlext.h>

namespace {

SQLHANDLE odbcHandle(const QVariant& handle)
{
    // Qt's ODBC driver hands its handles out as QVariants of type SQLHANDLE (void*).
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return SQL_NULL_HANDLE;
    // constData() points at the pointer stored in the variant, so one dereference gives the handle
    // itself.
    return *static_cast<const SQLHANDLE*>(handle.constData());
}

QString info(SQLHDBC connection, SQLUSMALLINT type)
{
    SQLCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    // A text too long for the buffer is cut to 255 bytes and still counts as success; a failed
    // query gives "?" for that part alone.
    const SQLRETURN r = SQLGetInfo(connection, type, buffer, sizeof buffer, &length);
    if (!SQL_SUCCEEDED(r))
        return QStringLiteral("?");
    return QString::fromUtf8(reinterpret_cast<const char*>(buffer)).trimmed();
}

} // namespace

std::function<void()> odbcCanceller(const QVariant& statementHandle)
{
    const SQLHANDLE statement = odbcHandle(statementHandle);
    if (statement == SQL_NULL_HANDLE)
        return {};
    return [statement] { SQLCancel(statement); };
}

bool odbcConnectionLost(const QSqlError& error, const QVariant& statementHandle,
                        const QVariant& connectionHandle)
{
    if (error.nativeErrorCode().startsWith(QLatin1String("08")))
        return true;
    const SQLHANDLE connection = odbcHandle(connectionHandle);
    const std::pair<SQLSMALLINT, SQLHANDLE> sources[] = {
        {SQL_HANDLE_STMT, odbcHandle(statementHandle)}, {SQL_HANDLE_DBC, connection}};
    for (const auto& [type, handle] : sources) {
        if (handle == SQL_NULL_HANDLE)
            continue;
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        // Records count from 1, and the loop ends when there is no further one. Only the state is
        // read, so no message buffer is passed: "08S01" matches, "40001" does not.
        for (SQLSMALLINT record = 1;
             SQL_SUCCEEDED(SQLGetDiagRec(type, handle, record, state, &native, nullptr, 0, &length));
             ++record) {
            if (state[0] == '0' && state[1] == '8')
                return true;
        }
    }
    // Asked last, because a call on the connection handle discards its diagnostic records. If the
    // query fails, the connection does not count as lost.
    SQLUINTEGER dead = SQL_CD_FALSE;
    return connection != SQL_NULL_HANDLE &&
           SQL_SUCCEEDED(SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0,
                                           nullptr)) &&
           dead == SQL_CD_TRUE;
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
