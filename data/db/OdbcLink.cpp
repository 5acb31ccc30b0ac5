// The ODBC link: SQLDriverConnectW, statements prepared once and run with bound parameters,
// results read whole in wide form.

#include "Link.h"
#include "LoginFailure.h"
#include "OdbcHandles.h"
#include "OdbcValues.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace {

// One environment for the process, never freed: connections given up to their drivers may
// outlive everything else.
SQLHENV environment()
{
    // Initialised once even when threads race for it; a failed allocation is kept as the null
    // handle, which openOdbcLink checks.
    static const SQLHENV env = [] {
        SQLHENV handle = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
            return SQLHENV(SQL_NULL_HENV);
        // The version has to be set before a connection handle can be allocated from the
        // environment.
        SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return handle;
    }();
    return env;
}

// ODBC takes integer attributes in the pointer argument itself, not through an address.
SQLPOINTER integerAttribute(SQLULEN value)
{
    return reinterpret_cast<SQLPOINTER>(value);
}

class OdbcStatement : public LinkStatement
{
public:
    OdbcStatement(SQLHDBC connection, SQLHSTMT statement, OdbcText text)
        : m_connection(connection), m_statement(statement), m_text(text)
    {
    }
    ~OdbcStatement() override { SQLFreeHandle(SQL_HANDLE_STMT, m_statement); }

    std::function<void()> canceller() override
    {
        return [statement = m_statement] { SQLCancel(statement); };
    }

    void run(const QList<QVariant>& values, ResultRows* rows) override
    {
        odbcBind(m_statement, m_connection, values, m_parameters);
        SQLRETURN r = SQLExecute(m_statement);
        if (r != SQL_NO_DATA && !SQL_SUCCEEDED(r))
            fail(QStringLiteral("SQLExecute failed"));
        if (rows && r != SQL_NO_DATA) {
            if (!m_described) {
                m_columns = odbcColumns(m_statement, m_connection);
                m_described = true;
            }
            for (const OdbcColumn& column : m_columns)
                rows->columns << column.name;
            while (SQL_SUCCEEDED(r = SQLFetch(m_statement))) {
                QList<QVariant> row;
                row.reserve(qsizetype(m_columns.size()));
                for (std::size_t i = 0; i < m_columns.size(); ++i)
                    row << odbcValue(m_statement, m_connection, SQLUSMALLINT(i + 1),
                                     m_columns[i].name, m_text);
                rows->rows.push_back(std::move(row));
            }
            if (r != SQL_NO_DATA)
                fail(QStringLiteral("SQLFetch failed"));
        }
        // What is left of the answer is read, not cancelled: no further round trip.
        while ((r = SQLMoreResults(m_statement)) != SQL_NO_DATA) {
            if (!SQL_SUCCEEDED(r))
                fail(QStringLiteral("SQLMoreResults failed"));
        }
        SQLFreeStmt(m_statement, SQL_CLOSE);
    }

private:
    [[noreturn]] void fail(const QString& fallback)
    {
        // The diagnostics are read first, since the next call on the handle replaces them.
        LinkFailure failure = odbcFailure(m_statement, m_connection, fallback);
        SQLFreeStmt(m_statement, SQL_CLOSE);
        throw failure;
    }

    SQLHDBC m_connection;
    SQLHSTMT m_statement;
    OdbcText m_text;
    // The driver holds addresses into these buffers, so they live as long as the handle; the
    // destructor's body frees it before the members go.
    OdbcParameters m_parameters;
    std::vector<OdbcColumn> m_columns;
    bool m_described = false;
};

class OdbcLink : public Link
{
public:
    OdbcLink(SQLHDBC connection, int statementSeconds)
        : m_connection(connection), m_quote(odbcIdentifierQuote(connection))
    {
        const QString product = odbcDatabaseProduct(connection);
        if (product.contains(QLatin1String("SQLite"))) {
            m_transactions = Transactions::Immediate;
            m_text = OdbcText::Utf8Bytes;
        } else if (product.contains(QLatin1String("SQL Server"))) {
            m_dialect = Dialect::SqlServer;
        }
        if (m_transactions == Transactions::None && odbcOffersSerializable(connection))
            m_transactions = Transactions::Driver;
        // psqlODBC turns a statement's limit into statements of its own: "SET
        // statement_timeout" before a statement whose limit differs from the session's, and
        // again before each of its own catalog queries, which run without one. The station's
        // bound cancels the statement there instead. FreeTDS keeps the limit on the
        // workstation; the SQLite ODBC driver takes it and does nothing.
        if (!product.contains(QLatin1String("PostgreSQL")))
            m_statementSeconds = statementSeconds;
    }
    ~OdbcLink() override
    {
        // A transaction still open (a unit cut short) is undone before the link closes, so
        // that no lock outlives the connection whatever the driver does on disconnect.
        if (m_inTransaction)
            SQLEndTran(SQL_HANDLE_DBC, m_connection, SQL_ROLLBACK);
        SQLDisconnect(m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
    }

    std::unique_ptr<LinkStatement> prepare(const QString& sql) override
    {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &statement)))
            throw odbcFailure(nullptr, m_connection, QStringLiteral("SQLAllocHandle failed"));
        auto prepared = std::make_unique<OdbcStatement>(m_connection, statement, m_text);
        if (m_statementSeconds > 0)
            SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                           integerAttribute(SQLULEN(m_statementSeconds)), 0);
        std::u16string text = sql.toStdU16String();
        if (!SQL_SUCCEEDED(SQLPrepareW(statement, reinterpret_cast<SQLWCHAR*>(text.data()),
                                       SQLINTEGER(text.size()))))
            throw odbcFailure(statement, m_connection, QStringLiteral("SQLPrepare failed"));
        return prepared;
    }

    QString quote(const QString& identifier) const override
    {
        if (m_quote.isEmpty())
            return identifier;
        // A quote inside the name is doubled: with the double quote, a"b becomes "a""b".
        return m_quote + QString(identifier).replace(m_quote, m_quote + m_quote) + m_quote;
    }

    QString description() override { return odbcDriverDescription(m_connection); }
    Dialect dialect() const override { return m_dialect; }
    Transactions transactions() const override { return m_transactions; }

    void beginSerializable() override
    {
        // Isolation is set while autocommit is still on, because it cannot change inside an open
        // transaction. The flag is set only on success, so a failed attempt is repeated next time.
        if (!m_serializable) {
            if (!SQL_SUCCEEDED(SQLSetConnectAttr(m_connection, SQL_ATTR_TXN_ISOLATION,
                                                 integerAttribute(SQL_TXN_SERIALIZABLE), 0)))
                throw odbcFailure(nullptr, m_connection,
                                  QStringLiteral("SQLSetConnectAttr failed"));
            m_serializable = true;
        }
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT,
                                             integerAttribute(SQL_AUTOCOMMIT_OFF), 0)))
            throw odbcFailure(nullptr, m_connection, QStringLiteral("SQLSetConnectAttr failed"));
        m_inTransaction = true;
    }

    bool endTransaction(bool commit) override
    {
        // The transaction ends before autocommit returns, because ODBC commits an open transaction
        // when autocommit is switched on, even one meant to be rolled back. If the end fails,
        // m_inTransaction stays true and the destructor attempts a rollback.
        if (!SQL_SUCCEEDED(
                SQLEndTran(SQL_HANDLE_DBC, m_connection, commit ? SQL_COMMIT : SQL_ROLLBACK)))
            throw odbcFailure(nullptr, m_connection, QStringLiteral("SQLEndTran failed"));
        m_inTransaction = false;
        // By now the commit or rollback stands, so a failure here is a return value and not an
        // exception.
        return SQL_SUCCEEDED(SQLSetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT,
                                               integerAttribute(SQL_AUTOCOMMIT_ON), 0));
    }

    void* odbcConnection() override { return m_connection; }

private:
    SQLHDBC m_connection;
    bool m_inTransaction = false; // autocommit turned off by beginSerializable
    int m_statementSeconds = 0;   // SQL_ATTR_QUERY_TIMEOUT of each statement; 0: none asked
    QString m_quote;
    OdbcText m_text = OdbcText::Wide;
    Dialect m_dialect = Dialect::Standard;
    Transactions m_transactions = Transactions::None;
    bool m_serializable = false; // serializable isolation set on this connection
};

} // namespace

std::unique_ptr<Link> openOdbcLink(const QString& connectionString, const OdbcLoginOptions& options)
{
    const SQLHENV env = environment();
    SQLHDBC connection = SQL_NULL_HDBC;
    if (env == SQL_NULL_HENV || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &connection)))
        throw DatabaseFailure(QStringLiteral("ODBC: no environment or connection handle"));
    // The drivers' own limits are the station's bounds: where a driver keeps to its limit,
    // the clerk reads its own words.
    SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT,
                      integerAttribute(SQLULEN(options.loginSeconds)), 0);
    SQLSetConnectAttr(connection, SQL_ATTR_CONNECTION_TIMEOUT,
                      integerAttribute(SQLULEN(options.statementSeconds)), 0);
    if (options.readOnly)
        SQLSetConnectAttr(connection, SQL_ATTR_ACCESS_MODE, integerAttribute(SQL_MODE_READ_ONLY),
                          0);
    std::u16string text = connectionString.toStdU16String();
    const SQLRETURN r =
        SQLDriverConnectW(connection, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                          SQLSMALLINT(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::fill(text.begin(), text.end(), u'\0'); // the password
    if (!SQL_SUCCEEDED(r)) {
        // Read once: any later call on the handle replaces them.
        const OdbcDiagnostics diagnostics = odbcDiagnostics(nullptr, connection);
        SQLFreeHandle(SQL_HANDLE_DBC, connection);
        throw LoginFailure(diagnostics.messages.isEmpty()
                               ? QStringLiteral("SQLDriverConnect failed")
                               : diagnostics.messages.join(QLatin1Char(' ')),
                           diagnostics.states, diagnostics.natives);
    }
    return std::make_unique<OdbcLink>(connection, options.statementSeconds);
}
