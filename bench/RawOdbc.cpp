// The raw side on the ODBC C API: three connections, each statement prepared once
// (SQLPrepareW) with its parameters bound once to buffers of its own, then executed
// (SQLExecute) with new values in those buffers. Text travels as UTF-16 (SQL_C_WCHAR), as
// it does through Qt's ODBC driver.

#include "RawValues.h"

#include <algorithm>
#include <array>
#include <sql.h>
#include <sqlext.h>

namespace {

std::u16string utf16(const std::string& utf8)
{
    std::u16string text;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = utf8[i];
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            text += static_cast<char16_t>(0xD800 + (code >> 10));
            text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            text += static_cast<char16_t>(code);
        }
    }
    return text;
}

std::string utf8(const char16_t* text, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < length)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

SQLWCHAR* wide(std::u16string& text)
{
    return reinterpret_cast<SQLWCHAR*>(text.data());
}

void check(SQLRETURN result, SQLSMALLINT type, SQLHANDLE handle, const std::string& what)
{
    if (SQL_SUCCEEDED(result))
        return;
    std::string message;
    SQLWCHAR state[6], text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT record = 1;
         SQLGetDiagRecW(type, handle, record, state, &native, text, 1024, &length) == SQL_SUCCESS;
         ++record)
        message += utf8(reinterpret_cast<const char16_t*>(text), length) + " ";
    rawFailure(what, message.empty() ? "ODBC call failed" : message);
}

struct Connection
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;

    explicit Connection(const std::string& connectionString)
    {
        check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV, env, "env");
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "connection");
        std::u16string text = utf16(connectionString);
        check(SQLDriverConnectW(dbc, nullptr, wide(text), SQL_NTS, nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, dbc, "connect");
    }
    ~Connection()
    {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

class OdbcStatement : public RawStatement
{
public:
    OdbcStatement(std::shared_ptr<Connection> connection, const std::string& sql)
        : m_connection(std::move(connection)), m_sql(sql)
    {
        const SQLHDBC dbc = m_connection->dbc;
        check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_stmt), SQL_HANDLE_DBC, dbc, sql);
        std::u16string text = utf16(sql);
        check(SQLPrepareW(m_stmt, wide(text), SQL_NTS), SQL_HANDLE_STMT, m_stmt, sql);
        size_t count = 0;
        for (char c : sql)
            count += c == '?';
        m_params.resize(count);
        for (size_t i = 0; i < count; ++i) {
            Param& p = m_params[i];
            check(SQLBindParameter(m_stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                   SQL_C_WCHAR, SQL_WVARCHAR, Param::Size - 1, 0, p.buffer.data(),
                                   sizeof p.buffer, &p.length),
                  SQL_HANDLE_STMT, m_stmt, sql);
        }
    }
    ~OdbcStatement() override { SQLFreeHandle(SQL_HANDLE_STMT, m_stmt); }

    int run(const std::vector<std::string>& values, std::vector<std::string>* first) override
    {
        for (size_t i = 0; i < m_params.size(); ++i) {
            const std::u16string value = utf16(values.at(i));
            const size_t n = std::min(value.size(), Param::Size - 1);
            value.copy(m_params[i].buffer.data(), n);
            m_params[i].length = static_cast<SQLLEN>(n * sizeof(char16_t));
        }
        const SQLRETURN executed = SQLExecute(m_stmt);
        if (executed != SQL_NO_DATA)
            check(executed, SQL_HANDLE_STMT, m_stmt, m_sql);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(m_stmt, &columns);
        int rows = 0;
        while (columns > 0) {
            const SQLRETURN fetched = SQLFetch(m_stmt);
            if (fetched == SQL_NO_DATA)
                break;
            check(fetched, SQL_HANDLE_STMT, m_stmt, m_sql);
            if (rows++ == 0 && first)
                readRow(columns, *first);
        }
        SQLFreeStmt(m_stmt, SQL_CLOSE);
        return rows;
    }

private:
    struct Param
    {
        static constexpr size_t Size = 256;
        std::array<char16_t, Size> buffer{};
        SQLLEN length = 0;
    };

    void readRow(SQLSMALLINT columns, std::vector<std::string>& row)
    {
        row.clear();
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            char16_t text[512];
            SQLLEN length = 0;
            check(SQLGetData(m_stmt, c, SQL_C_WCHAR, text, sizeof text, &length), SQL_HANDLE_STMT,
                  m_stmt, m_sql);
            const size_t chars =
                length == SQL_NULL_DATA
                    ? 0
                    : std::min<size_t>(length / sizeof(char16_t), sizeof text / 2 - 1);
            row.push_back(utf8(text, chars));
        }
    }

    std::shared_ptr<Connection> m_connection;
    std::string m_sql;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    std::vector<Param> m_params;
};

} // namespace

std::unique_ptr<Side> makeRawOdbcSide(const RawTargets& targets, const RawStatements& statements)
{
    const auto erp = std::make_shared<Connection>(targets.erp);
    const auto queue = std::make_shared<Connection>(targets.queue);
    const auto master = std::make_shared<Connection>(targets.master);
    return std::make_unique<RawSide>(
        "raw ODBC", std::make_unique<OdbcStatement>(erp, statements.lookupOrder),
        std::make_unique<OdbcStatement>(master, statements.productKnown),
        std::make_unique<OdbcStatement>(master, statements.addProduct),
        std::make_unique<OdbcStatement>(queue, statements.queueEntryExists),
        std::make_unique<OdbcStatement>(queue, statements.queueLabels));
}
