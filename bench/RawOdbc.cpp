// The raw side on the ODBC C API: three connections, each statement prepared once
// (SQLPrepareW) with its parameters bound once to buffers of its own, then executed
// (SQLExecute) with new values in those buffers. Text travels as UTF-16 (SQL_C_WCHAR), as
// it does through the data layer's ODBC link.
//
// Transactions are controlled as the station's connections control them, call for call:
// serializable isolation set once per connection, autocommit off to begin, SQLEndTran and
// autocommit back on to end; on the SQLite ODBC driver, "BEGIN IMMEDIATE" and "COMMIT" as
// statements (here prepared once).

#include "RawValues.h"
#include "Utf16.h"

#include <algorithm>
#include <array>
#include <sql.h>
#include <sqlext.h>

namespace {

// The cast relies on SQLWCHAR being a 16-bit unit like char16_t. The pointer holds only while
// `text` lives unchanged, so callers keep the string in a local variable across the ODBC call.
SQLWCHAR* wide(std::u16string& text)
{
    return reinterpret_cast<SQLWCHAR*>(text.data());
}

// Lets SQL_SUCCESS and SQL_SUCCESS_WITH_INFO pass; for other results it joins the texts of the
// handle's diagnostic records, numbered from 1, into one message. `type` and `handle` name the
// handle that holds the records: after a failed allocation of a connection or statement that is
// the parent, since the new handle does not exist.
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

// SQLGetInfoW counts in bytes, both for the buffer and for the length it returns: a name of 6
// characters comes back as 12. The length is that of the full value even when it was cut, hence
// the limit of 255 characters. A failed call gives an empty string.
std::string info(SQLHDBC dbc, SQLUSMALLINT type)
{
    SQLWCHAR text[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, type, text, sizeof text, &length)))
        return {};
    return utf8(reinterpret_cast<const char16_t*>(text),
                std::min<size_t>(length / sizeof(SQLWCHAR), 255));
}

struct Connection
{
    enum class Transactions
    {
        None,
        Driver,   // the driver's, at serializable isolation
        Immediate // "BEGIN IMMEDIATE" as a statement (SQLite)
    };

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    Transactions transactions = Transactions::None;

    explicit Connection(const std::string& connectionString)
    {
        check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV, env, "env");
        // The version has to be set before a connection handle can be allocated from the
        // environment.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "connection");
        std::u16string text = utf16(connectionString);
        check(SQLDriverConnectW(dbc, nullptr, wide(text), SQL_NTS, nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, dbc, "connect");
        // Asks the driver about itself, so it can only run once the connection is open.
        transactions = kindOfTransactions();
    }
    ~Connection()
    {
        // ODBC demands this order: a connection is disconnected before its handle is freed, and
        // the environment goes last.
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // A copy would free the same two handles a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setAutocommit(SQLULEN mode)
    {
        check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), 0),
              SQL_HANDLE_DBC, dbc, "autocommit");
    }

private:
    // Also sets the isolation level, which stays for the life of the connection. Driver is chosen
    // only if the driver reports transactions, offers serializable isolation and accepts it; if
    // one of these fails the answer is None, and each statement then commits by itself under
    // ODBC's default autocommit.
    Transactions kindOfTransactions()
    {
        if (info(dbc, SQL_DBMS_NAME).find("SQLite") != std::string::npos)
            return Transactions::Immediate;
        SQLUSMALLINT capable = SQL_TC_NONE;
        SQLUINTEGER isolations = 0;
        if (!SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr)) ||
            capable == SQL_TC_NONE ||
            !SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_TXN_ISOLATION_OPTION, &isolations, sizeof isolations,
                                      nullptr)) ||
            !(isolations & SQL_TXN_SERIALIZABLE) ||
            !SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION,
                                             reinterpret_cast<SQLPOINTER>(SQL_TXN_SERIALIZABLE),
                                             0)))
            return Transactions::None;
        return Transactions::Driver;
    }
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
        // Each question mark counts as a parameter, even one inside a quoted literal, so the SQL
        // may use them only as markers: "VALUES (?, ?)" gives 2.
        size_t count = 0;
        for (char c : sql)
            count += c == '?';
        // Sized once, before binding: the driver keeps the addresses of each buffer and length,
        // and a later resize would leave it with stale ones.
        m_params.resize(count);
        for (size_t i = 0; i < count; ++i) {
            Param& p = m_params[i];
            check(SQLBindParameter(m_stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                   SQL_C_WCHAR, SQL_WVARCHAR, Param::Size - 1, 0, p.buffer.data(),
                                   sizeof p.buffer, &p.length),
                  SQL_HANDLE_STMT, m_stmt, sql);
        }
    }
    // The handle is freed here, before the members go, so the shared connection is still open at
    // that point.
    ~OdbcStatement() override { SQLFreeHandle(SQL_HANDLE_STMT, m_stmt); }

    // Returns the number of rows fetched, 0 for a statement without a result set. `first`, if not
    // null, receives the first row and is left as it was when no row comes. `values` needs an
    // entry for each marker, or at() throws; extra entries are ignored.
    int run(const std::vector<std::string>& values, std::vector<std::string>* first) override
    {
        for (size_t i = 0; i < m_params.size(); ++i) {
            const std::u16string value = utf16(values.at(i));
            // Values are cut to 255 UTF-16 units. No terminator is written because the length goes
            // along in bytes: 9 characters give 18.
            const size_t n = std::min(value.size(), Param::Size - 1);
            value.copy(m_params[i].buffer.data(), n);
            m_params[i].length = static_cast<SQLLEN>(n * sizeof(char16_t));
        }
        const SQLRETURN executed = SQLExecute(m_stmt);
        // ODBC 3 returns SQL_NO_DATA for an update or delete that touched no row, which is not a
        // failure.
        if (executed != SQL_NO_DATA)
            check(executed, SQL_HANDLE_STMT, m_stmt, m_sql);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(m_stmt, &columns);
        int rows = 0;
        // An insert has no result columns, and fetching from it would be an error. With columns,
        // the loop reads to the end, since the row count is the result.
        while (columns > 0) {
            const SQLRETURN fetched = SQLFetch(m_stmt);
            if (fetched == SQL_NO_DATA)
                break;
            check(fetched, SQL_HANDLE_STMT, m_stmt, m_sql);
            if (rows++ == 0 && first)
                readRow(columns, *first);
        }
        // Closes the cursor but keeps the prepared statement and its bindings, so the next run can
        // execute again. It is no error when no cursor is open.
        SQLFreeStmt(m_stmt, SQL_CLOSE);
        return rows;
    }

private:
    struct Param
    {
        static constexpr size_t Size = 256;
        std::array<char16_t, Size> buffer{};
        // In bytes; the driver reads it at each SQLExecute, not when it is bound.
        SQLLEN length = 0;
    };

    // NULL becomes an empty string, so the two cannot be told apart afterwards. A text of more
    // than 511 units is cut: SQLGetData then succeeds with information while `length` may exceed
    // the buffer, hence the limit. Columns are read in ascending order, which drivers may insist
    // on.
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

// A non-null m_begin marks the SQLite way, with statements prepared ahead. On a connection of kind
// None, begin, commit and rollback all do nothing.
class OdbcTransactions : public RawTransactions
{
public:
    explicit OdbcTransactions(std::shared_ptr<Connection> connection)
        : m_connection(std::move(connection))
    {
        if (m_connection->transactions == Connection::Transactions::Immediate) {
            m_begin = std::make_unique<OdbcStatement>(m_connection, "BEGIN IMMEDIATE");
            m_commit = std::make_unique<OdbcStatement>(m_connection, "COMMIT");
        }
    }

    void begin() override
    {
        if (m_begin)
            m_begin->run({}, nullptr);
        else if (m_connection->transactions == Connection::Transactions::Driver)
            m_connection->setAutocommit(SQL_AUTOCOMMIT_OFF);
    }

    void commit() override
    {
        if (m_commit) {
            m_commit->run({}, nullptr);
        } else if (m_connection->transactions == Connection::Transactions::Driver) {
            const SQLHDBC dbc = m_connection->dbc;
            // The commit comes first because switching autocommit on would itself commit an open
            // transaction. If it fails, check throws and autocommit stays off until rollback turns
            // it on again.
            check(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc, "commit");
            m_connection->setAutocommit(SQL_AUTOCOMMIT_ON);
        }
    }

    // Results are ignored, since an exception leaving a noexcept function would end the program.
    // For the same reason ROLLBACK runs on a plain handle instead of an OdbcStatement, whose
    // constructor can throw.
    void rollback() noexcept override
    {
        const SQLHDBC dbc = m_connection->dbc;
        if (m_begin) {
            SQLHSTMT stmt = SQL_NULL_HSTMT;
            if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
                std::u16string text = utf16("ROLLBACK");
                SQLExecDirectW(stmt, wide(text), SQL_NTS);
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            }
        } else if (m_connection->transactions == Connection::Transactions::Driver) {
            SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
            SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        }
    }

private:
    std::shared_ptr<Connection> m_connection;
    std::unique_ptr<OdbcStatement> m_begin, m_commit;
};

} // namespace

// Each transaction object shares its connection with the statements it has to cover; on another
// connection, begin and commit would not affect them. The order lookup has no transactions. The
// statements keep the connections alive after the local pointers are gone.
std::unique_ptr<Side> makeRawOdbcSide(const RawTargets& targets, const RawStatements& statements)
{
    const auto erp = std::make_shared<Connection>(targets.erp);
    const auto queue = std::make_shared<Connection>(targets.queue);
    const auto master = std::make_shared<Connection>(targets.master);
    RawPrepared prepared;
    prepared.lookupOrder = std::make_unique<OdbcStatement>(erp, statements.lookupOrder);
    prepared.productKnown = std::make_unique<OdbcStatement>(master, statements.productKnown);
    prepared.addProduct = std::make_unique<OdbcStatement>(master, statements.addProduct);
    prepared.queueEntryExists = std::make_unique<OdbcStatement>(queue, statements.queueEntryExists);
    prepared.queueLabels = std::make_unique<OdbcStatement>(queue, statements.queueLabels);
    prepared.masterTransactions = std::make_unique<OdbcTransactions>(master);
    prepared.queueTransactions = std::make_unique<OdbcTransactions>(queue);
    return std::make_unique<RawSide>("raw ODBC", std::move(prepared));
}
