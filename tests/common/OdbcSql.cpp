/*
 * Runs statements through the ODBC API on one connection, held from constructor to destructor.
 * Both exec() and rows() go through statement(), which binds the values, executes and returns an
 * open statement handle that the caller must free. Bound values live in a buffer list owned by the
 * caller, because ODBC keeps pointers to them until execution. Errors are read from the handle on
 * which they occurred and end the program through fail().
 */
#include "OdbcSql.h"

#include "ConnectionString.h"
#include "DriverPassword.h"

#include <QtGlobal>
#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace {

// Success with info counts too: the driver reports it for mere warnings and, in rows(), for a
// value that didn't fit in one piece.
bool succeeded(SQLRETURN code)
{
    return code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO;
}

// Points into `text`, which must outlive the use of the result. Relies on SQLWCHAR being 16 bits
// wide.
const SQLWCHAR* wide(const QString& text)
{
    return reinterpret_cast<const SQLWCHAR*>(text.utf16());
}

} // namespace

OdbcSql::OdbcSql(const QString& setting, const std::optional<QString>& password)
    : m_setting(setting)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
    // The ODBC version has to be set before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
    // Limits the login to 15 seconds; it takes effect only if set before connecting.
    SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
    // The password is added to this local string only, so fail() prints the setting as it was
    // passed in.
    const QString connection = password ? withPassword(setting, *password) : setting;
    SQLSMALLINT length = 0;
    // With no prompt allowed, an incomplete setting fails instead of opening a dialog that would
    // hang the tests.
    if (!succeeded(SQLDriverConnectW(m_dbc, nullptr, const_cast<SQLWCHAR*>(wide(connection)),
                                     SQL_NTS, nullptr, 0, &length, SQL_DRIVER_NOPROMPT)))
        fail(QStringLiteral("connecting"), SQL_HANDLE_DBC, m_dbc);
}

OdbcSql::~OdbcSql()
{
    // Handles are released from the inside out: a connection must be disconnected before it is
    // freed, and freed before its environment.
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

void OdbcSql::begin()
{
    // With autocommit off, the next statement opens the transaction implicitly.
    if (!succeeded(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        fail(QStringLiteral("begin"), SQL_HANDLE_DBC, m_dbc);
}

void OdbcSql::fail(const QString& what, short handleType, void* handle) const
{
    SQLWCHAR state[6] = {};
    SQLWCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Reads only the first diagnostic record. The 1023 leaves room for the terminator in `text`.
    SQLGetDiagRecW(handleType, handle, 1, state, &native, text, 1023, &length);
    qFatal("test fixture: %s on %s failed: %s", qPrintable(what), qPrintable(m_setting),
           qPrintable(QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length)));
}

void* OdbcSql::statement(const QString& sql, const QVariantList& values, QList<QByteArray>& buffers)
{
    SQLHSTMT handle = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &handle);
    // Static because ODBC keeps its address until execution; every null parameter can share it.
    static SQLLEN nullIndicator = SQL_NULL_DATA;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        const SQLUSMALLINT number = SQLUSMALLINT(i + 1);
        const int type = value.typeId();
        SQLRETURN code;
        if (type == QMetaType::Double) {
            const double real = value.toDouble();
            // The driver gets the address of the bytes, not a copy. Growing the list moves the
            // QByteArray objects but not their heap data, so earlier bindings stay valid.
            buffers << QByteArray(reinterpret_cast<const char*>(&real), sizeof real);
            code = SQLBindParameter(handle, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15,
                                    0, value.isNull() ? nullptr : buffers.last().data(), 0,
                                    value.isNull() ? &nullIndicator : nullptr);
        } else if (type == QMetaType::Int || type == QMetaType::LongLong) {
            // All integers go as 64 bits, which need at most 19 decimal digits. A null integer or
            // real keeps its SQL type instead of being sent as text.
            const qint64 integer = value.toLongLong();
            buffers << QByteArray(reinterpret_cast<const char*>(&integer), sizeof integer);
            code = SQLBindParameter(handle, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19,
                                    0, value.isNull() ? nullptr : buffers.last().data(), 0,
                                    value.isNull() ? &nullIndicator : nullptr);
        } else if (type == QMetaType::QByteArray && !value.isNull()) {
            const QByteArray bytes = value.toByteArray();
            buffers << bytes;
            const SQLLEN length = SQLLEN(bytes.size());
            // The length is stored right after its data, so the data is at size() - 2 and the
            // length is last. The column size is at least 1, even for an empty value.
            buffers << QByteArray(reinterpret_cast<const char*>(&length), sizeof length);
            code = SQLBindParameter(handle, number, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY,
                                    SQLULEN(qMax<qsizetype>(bytes.size(), 1)), 0,
                                    buffers[buffers.size() - 2].data(), length,
                                    reinterpret_cast<SQLLEN*>(buffers.last().data()));
        } else if (value.isNull()) {
            code = SQLBindParameter(handle, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1,
                                    0, nullptr, 0, &nullIndicator);
        } else {
            // With its length, so that a NUL inside the text goes too.
            const QString text = value.toString();
            buffers << QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                  (text.size() + 1) * 2);
            // The length in bytes leaves out the terminator: "ab" takes a buffer of 6 bytes, a
            // length of 4 and a column size of 2 characters.
            const SQLLEN length = SQLLEN(text.size() * 2);
            buffers << QByteArray(reinterpret_cast<const char*>(&length), sizeof length);
            code = SQLBindParameter(handle, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                    SQLULEN(qMax<qsizetype>(text.size(), 1)), 0,
                                    buffers[buffers.size() - 2].data(),
                                    buffers[buffers.size() - 2].size(),
                                    reinterpret_cast<SQLLEN*>(buffers.last().data()));
        }
        if (!succeeded(code))
            fail(QStringLiteral("binding %1").arg(i + 1), SQL_HANDLE_STMT, handle);
    }
    const SQLRETURN code = SQLExecDirectW(handle, const_cast<SQLWCHAR*>(wide(sql)), SQL_NTS);
    // An update or delete that matches no row returns SQL_NO_DATA, which is no failure.
    if (!succeeded(code) && code != SQL_NO_DATA)
        fail(sql, SQL_HANDLE_STMT, handle);
    return handle;
}

void OdbcSql::exec(const QString& sql, const QVariantList& values)
{
    QList<QByteArray> buffers;
    SQLHSTMT handle = statement(sql, values, buffers);
    // Freeing the handle also discards any result the statement produced.
    SQLFreeHandle(SQL_HANDLE_STMT, handle);
}

QList<QStringList> OdbcSql::rows(const QString& sql, const QString& nullText)
{
    QList<QByteArray> buffers;
    SQLHSTMT handle = statement(sql, {}, buffers);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(handle, &columns);
    QList<QStringList> result;
    SQLRETURN code;
    while (succeeded(code = SQLFetch(handle))) {
        QStringList row;
        for (SQLUSMALLINT column = 1; column <= columns; ++column) {
            QString text;
            bool null = false;
            // Reads a value of any length in pieces. A text of 300 characters first gives 255 with
            // a length of 600 bytes and success with info, then the other 45 with a length of 90
            // and plain success, which ends the loop.
            for (;;) {
                char16_t chunk[256];
                SQLLEN length = 0;
                code = SQLGetData(handle, column, SQL_C_WCHAR, chunk, sizeof chunk, &length);
                // An earlier call has already delivered the whole value.
                if (code == SQL_NO_DATA)
                    break;
                if (!succeeded(code))
                    fail(sql, SQL_HANDLE_STMT, handle);
                if (length == SQL_NULL_DATA) {
                    null = true;
                    break;
                }
                // `length` is what was left before this call, in bytes, or unknown. At 512 or more
                // the chunk was filled, and one of its 256 units is the terminator; 510 bytes
                // still fit whole.
                const qsizetype got = length == SQL_NO_TOTAL || length >= SQLLEN(sizeof chunk)
                                          ? qsizetype(sizeof chunk / 2 - 1)
                                          : qsizetype(length / 2);
                text += QString::fromUtf16(chunk, got);
                if (code == SQL_SUCCESS)
                    break;
            }
            row << (null ? nullText : text);
        }
        result << row;
    }
    // Only SQL_NO_DATA marks the regular end of the rows, also when there were none; any other
    // code is an error during the fetch.
    if (code != SQL_NO_DATA)
        fail(sql, SQL_HANDLE_STMT, handle);
    SQLFreeHandle(SQL_HANDLE_STMT, handle);
    return result;
}
