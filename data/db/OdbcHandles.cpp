#include "OdbcHandles.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
// The buffers below are of SQLCHAR: the ANSI entry points, also where UNICODE is defined.
#define SQL_NOUNICODEMAP
#endif
#include <QSqlError>
#include <sql.h>
#include <sqlext.h>

void* odbcHandle(const QVariant& handle)
{
    // Qt's ODBC driver hands its handles out as QVariants of type SQLHANDLE (void*).
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return SQL_NULL_HANDLE;
    return *static_cast<const SQLHANDLE*>(handle.constData());
}

namespace {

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

std::function<void()> odbcCanceller(const QVariant& statementHandle)
{
    const SQLHANDLE statement = odbcHandle(statementHandle);
    if (statement == SQL_NULL_HANDLE)
        return {};
    return [statement] { SQLCancel(statement); };
}

QStringList odbcSqlStates(const QSqlError& error, const QVariant& statementHandle,
                          const QVariant& connectionHandle)
{
    QStringList states;
    if (error.nativeErrorCode().size() == 5)
        states << error.nativeErrorCode();
    const std::pair<SQLSMALLINT, SQLHANDLE> sources[] = {
        {SQL_HANDLE_STMT, odbcHandle(statementHandle)},
        {SQL_HANDLE_DBC, odbcHandle(connectionHandle)}};
    for (const auto& [type, handle] : sources) {
        if (handle == SQL_NULL_HANDLE)
            continue;
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        for (SQLSMALLINT record = 1; SQL_SUCCEEDED(
                 SQLGetDiagRec(type, handle, record, state, &native, nullptr, 0, &length));
             ++record)
            states << QString::fromLatin1(reinterpret_cast<const char*>(state));
    }
    return states;
}

bool odbcConnectionLost(const QSqlError& error, const QVariant& statementHandle,
                        const QVariant& connectionHandle)
{
    for (const QString& state : odbcSqlStates(error, statementHandle, connectionHandle))
        if (state.startsWith(QLatin1String("08")))
            return true;
    const SQLHANDLE connection = odbcHandle(connectionHandle);
    SQLUINTEGER dead = SQL_CD_FALSE;
    return connection != SQL_NULL_HANDLE &&
           SQL_SUCCEEDED(
               SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

bool odbcSetSerializable(const QVariant& connectionHandle)
{
    const SQLHANDLE connection = odbcHandle(connectionHandle);
    SQLUINTEGER options = 0;
    if (connection == SQL_NULL_HANDLE ||
        !SQL_SUCCEEDED(
            SQLGetInfo(connection, SQL_TXN_ISOLATION_OPTION, &options, sizeof options, nullptr)) ||
        !(options & SQL_TXN_SERIALIZABLE))
        return false;
    return SQL_SUCCEEDED(SQLSetConnectAttr(connection, SQL_ATTR_TXN_ISOLATION,
                                           reinterpret_cast<SQLPOINTER>(SQL_TXN_SERIALIZABLE), 0));
}

QString odbcDatabaseProduct(const QVariant& connectionHandle)
{
    const SQLHANDLE connection = odbcHandle(connectionHandle);
    return connection == SQL_NULL_HANDLE ? QString() : info(connection, SQL_DBMS_NAME);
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
