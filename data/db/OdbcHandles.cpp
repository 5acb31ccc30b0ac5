/*
 * Turns what ODBC handles report into Qt strings and flags. Diagnostic records flow from the
 * statement handle, then the connection handle, into one OdbcDiagnostics, from which odbcFailure
 * builds a LinkFailure for its caller to throw. Nothing is kept between calls, and the handles
 * stay the caller's to free. Failures must be read before any further non-diagnostic call on the
 * same handle, which discards the records.
 */
#include "OdbcHandles.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR is UTF-16");

namespace {

// Yields "?" when the driver cannot answer, so callers can tell failure from an empty value.
QString info(SQLHDBC connection, SQLUSMALLINT type)
{
    SQLWCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection, type, buffer, sizeof buffer, &length)))
        return QStringLiteral("?");
    // SQLGetInfoW counts bytes, and gives the full length even when it cut the value: 12 bytes are
    // 6 units, while 600 bytes would be 300 and are held to the 255 that fit before the
    // terminator.
    const qsizetype units =
        qBound(qsizetype(0), qsizetype(length) / qsizetype(sizeof(SQLWCHAR)), qsizetype(255));
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), units).trimmed();
}

void collect(SQLSMALLINT type, SQLHANDLE handle, OdbcDiagnostics& diagnostics)
{
    if (handle == SQL_NULL_HANDLE)
        return;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        // With no buffer, this call only measures the message, in characters rather than bytes; it
        // fails past the last record, which ends the loop.
        SQLRETURN r = SQLGetDiagRecW(type, handle, record, state, &native, nullptr, 0, &length);
        if (!SQL_SUCCEEDED(r))
            return;
        std::u16string text(std::size_t(length) + 1, u'\0');
        r = SQLGetDiagRecW(type, handle, record, state, &native,
                           reinterpret_cast<SQLWCHAR*>(text.data()), SQLSMALLINT(text.size()),
                           &length);
        if (!SQL_SUCCEEDED(r))
            return;
        text.resize(qMin<std::size_t>(std::size_t(length), text.size() - 1));
        diagnostics.states << QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
        diagnostics.natives << int(native);
        const QString message = QString::fromStdU16String(text).trimmed();
        // Repeated text is kept once but its state and native error are not dropped, so messages
        // may be shorter than states and must not be matched to them by index.
        if (!message.isEmpty() && !diagnostics.messages.contains(message))
            diagnostics.messages << message;
    }
}

} // namespace

OdbcDiagnostics odbcDiagnostics(void* statement, void* connection)
{
    OdbcDiagnostics diagnostics;
    collect(SQL_HANDLE_STMT, statement, diagnostics);
    collect(SQL_HANDLE_DBC, connection, diagnostics);
    return diagnostics;
}

LinkFailure odbcFailure(void* statement, void* connection, const QString& fallback)
{
    // Collected before SQLGetConnectAttr below, which would replace the connection's records.
    const OdbcDiagnostics diagnostics = odbcDiagnostics(statement, connection);
    bool lost = false;
    bool conflict = false;
    for (const QString& state : diagnostics.states) {
        lost = lost || state.startsWith(QLatin1String("08"));
        conflict = conflict || state == QLatin1String("40001") || state == QLatin1String("40P01");
    }
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!lost && connection != SQL_NULL_HANDLE &&
        SQL_SUCCEEDED(SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        lost = dead == SQL_CD_TRUE;
    const QString message =
        diagnostics.messages.isEmpty() ? fallback : diagnostics.messages.join(QLatin1Char(' '));
    return LinkFailure(message, lost, conflict);
}

bool odbcOffersSerializable(void* connection)
{
    SQLUSMALLINT capable = SQL_TC_NONE;
    SQLUINTEGER options = 0;
    // The isolation options are a bit mask, tested only once both queries have succeeded.
    return SQL_SUCCEEDED(
               SQLGetInfoW(connection, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr)) &&
           capable != SQL_TC_NONE &&
           SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_TXN_ISOLATION_OPTION, &options, sizeof options,
                                     nullptr)) &&
           (options & SQL_TXN_SERIALIZABLE);
}

QString odbcDatabaseProduct(void* connection)
{
    return info(connection, SQL_DBMS_NAME);
}

QString odbcIdentifierQuote(void* connection)
{
    const QString quote = info(connection, SQL_IDENTIFIER_QUOTE_CHAR);
    // A failed query falls back to the standard double quote. A driver without quoting reports a
    // blank, which info trims to empty, and OdbcLink::quote then leaves identifiers bare.
    return quote == QLatin1String("?") ? QStringLiteral("\"") : quote;
}

QString odbcDriverDescription(void* connection)
{
    return QStringLiteral("%1 %2 (%3 %4)")
        .arg(info(connection, SQL_DRIVER_NAME), info(connection, SQL_DRIVER_VER),
             info(connection, SQL_DBMS_NAME), info(connection, SQL_DBMS_VER));
}
