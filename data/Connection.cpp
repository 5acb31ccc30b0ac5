/*
 * Runs prepared statements for one data source through Qt SQL, on SQLite or ODBC, and keeps the
 * connection between calls. run() connects when needed, executes a cached query, copies the rows
 * out and decides whether a lost connection allows another run. A failed statement goes through
 * fail(), which disconnects before it throws, so the connection, its cached queries and its open
 * transaction end together. m_lastAnswer tells execute() when to probe first, while
 * m_inTransaction and m_transactionUsed tell run() what may be repeated. begin() has to return
 * true before commit() or rollback() has any effect.
 */
#include "Connection.h"

#include "ConnectionString.h"
#include "ConnectionThread.h"
#include "CredentialStore.h"
#include "DatabaseFailure.h"
#include "OdbcHandles.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUrl>
#include <sqlite3.h>

namespace {

// These names go to CallProgress::expect() and complete the timeout text, as in "no answer from
// the database within 30 s".
const QString Database = QStringLiteral("the database");
const QString Store = QStringLiteral("the credential store");

// Qt registers connections by name for the whole process, and adding a name twice replaces the
// first connection. The counter keeps two Connections with the same configured name apart: "ERP"
// may give "labelimport:ERP:0" and then "labelimport:ERP:1".
QString uniqueConnectionName(const QString& name)
{
    static QAtomicInt counter;
    return QStringLiteral("labelimport:%1:%2").arg(name).arg(counter.fetchAndAddRelaxed(1));
}

// The driver's own words: the database's text when there is one, else Qt's.
QString driverMessage(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.driverText().trimmed() : text;
}

// Returns an empty function when the handle is not an open sqlite3*, and the cancelling thread
// then skips the call. The lambda holds the bare pointer, so it has to be cleared before the
// database is closed.
std::function<void()> sqliteInterrupter(const QVariant& handle)
{
    // The type name of an invalid variant is null, which qstrcmp() accepts. The cast below is
    // valid only for exactly this type.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return {};
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    return db ? std::function<void()>([db] { sqlite3_interrupt(db); }) : nullptr;
}

// Lets the waiting thread cancel `query` while it runs; the canceller is cleared before the
// query can go away.
class CancelScope
{
public:
    // SQLite is interrupted through its connection handle, ODBC through the handle of this one
    // query.
    CancelScope(CallProgress& progress, const QSqlDatabase& db, const QSqlQuery& query)
        : m_progress(progress)
    {
        m_progress.setCanceller(db.driverName() == QLatin1String("QSQLITE")
                                    ? sqliteInterrupter(db.driver()->handle())
                                    : odbcCanceller(query.result()->handle()));
    }
    // Clearing takes the mutex that is held while a canceller runs. This therefore waits for a
    // cancel in progress, and none can start afterwards. Declare the scope after its query, so
    // that it is destroyed first.
    ~CancelScope() { m_progress.clearCanceller(); }

private:
    CallProgress& m_progress;
};

} // namespace

// Only parses the setting; connecting is left to the first call that needs it. The initialisers
// read m_config because the parameter has been moved from, so m_config must stay declared before
// the other two.
Connection::Connection(ConnectionConfig config)
    : m_config(std::move(config)), m_connectionName(uniqueConnectionName(m_config.name)),
      m_sqlite(ConnectionTarget::parse(m_config.setting).kind == ConnectionTarget::Kind::Sqlite)
{
}

Connection::~Connection()
{
    disconnect();
}

QSqlDatabase Connection::database() const
{
    // false keeps Qt from opening a closed connection by itself. The returned object shares the
    // registered connection, so copies should be gone before removeDatabase().
    return QSqlDatabase::database(m_connectionName, false);
}

void Connection::connect(CallProgress& progress)
{
    if (m_connected)
        return;
    const ConnectionTarget target = ConnectionTarget::parse(m_config.setting);
    const WaitBounds& bounds = m_config.bounds;
    QString password;
    // A failing credential store does not stop the login, which is tried without a password. The
    // store's message is added only if the login fails too.
    QString storeProblem;
    if (!m_sqlite && m_config.password) {
        // The store bounds its own wait; the waiting thread's bound is only the backstop.
        progress.expect(Store, CredentialStore::AnswerSeconds + 2 * CancelGraceMilliseconds / 1000);
        try {
            password = m_config.password().value_or(QString());
        } catch (const CredentialStoreFailure& failure) {
            storeProblem = failure.message();
        }
    }

    progress.expect(Database, bounds.loginSeconds);
    QString message;
    {
        // This handle lives in its own block because removeDatabase() below expects that no
        // QSqlDatabase object still refers to the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(
            m_sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"), m_connectionName);
        // The drivers' own limits lie a second past the station's, which cancels first.
        if (m_sqlite) {
            // mode=rw: a missing file is an error, never a new empty database.
            db.setDatabaseName(QUrl::fromLocalFile(target.target).toString(QUrl::FullyEncoded) +
                               QLatin1String("?mode=rw"));
            // Without the URI option SQLite would take "?mode=rw" as part of the file name. The
            // busy timeout is in milliseconds: a statement bound of 30 gives (30 + 1) * 1000 =
            // 31000.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1")
                                     .arg((bounds.statementSeconds + 1) * 1000));
        } else {
            QString odbc = withTransactionRollback(withEncryption(withTdsVersion(target.target)));
            if (!password.isEmpty())
                odbc = withPassword(odbc, password);
            // This conversion comes last because it may take the "DSN=" away, and the helpers
            // above work on a full ODBC string.
            db.setDatabaseName(qtOdbcDatabaseName(odbc));
            db.setConnectOptions(
                QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                    .arg(bounds.loginSeconds + 1)
                    .arg(bounds.statementSeconds + 1));
        }
        // Asks for numeric values as strings, so that decimals are not rounded through a double.
        // It applies to queries created afterwards.
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (db.open()) {
            m_connected = true;
            m_lastAnswer = std::chrono::steady_clock::now();
            // Needs the open driver handle, and has to run on every new connection because the
            // isolation level belongs to the connection.
            useTransactions();
            return;
        }
        message = driverMessage(db.lastError());
        if (m_sqlite)
            message = QStringLiteral("%1: %2").arg(message, target.target);
        if (!db.isValid())
            message = QStringLiteral("%1: the database driver is not available (%2)")
                          .arg(m_config.name, message);
    }
    // Frees the name, so that the next connect() can register it again.
    QSqlDatabase::removeDatabase(m_connectionName);
    if (password.size() >= 3)
        message.replace(password, QLatin1String("****"));
    if (const QString refused = encryptionRefusedLine(target.target, message); !refused.isEmpty())
        message += QLatin1Char('\n') + refused;
    if (!storeProblem.isEmpty())
        message += QLatin1Char('\n') + storeProblem;
    throw DatabaseFailure(message);
}

// SQLite is tested first, also when it is reached through ODBC, where only the product name
// reveals it. Any other database needs both driver transactions and a successful switch to
// serializable; if either is lacking, begin() returns false.
void Connection::useTransactions()
{
    QSqlDatabase db = database();
    const QVariant handle = db.driver()->handle();
    if (m_sqlite || odbcDatabaseProduct(handle).contains(QLatin1String("SQLite")))
        m_transactions = Transactions::Immediate;
    else if (db.driver()->hasFeature(QSqlDriver::Transactions) && odbcSetSerializable(handle))
        m_transactions = Transactions::Driver;
    else
        m_transactions = Transactions::None;
}

// May be called repeatedly, and also after a failed connect(), which has already removed the name.
// It leaves m_transactionUsed alone, since startTransaction() resets it.
void Connection::disconnect()
{
    m_inTransaction = false;
    // The cached queries belong to the connection and have to be destroyed before it is removed.
    // References from prepared() end here.
    m_prepared.clear();
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connected = false;
}

// Whether the kept connection still reaches its database: the server may have restarted or
// dropped it while it was idle.
bool Connection::answers(CallProgress& progress)
{
    progress.expect(Database, m_config.bounds.statementSeconds);
    QSqlQuery probe(database());
    if (!probe.prepare(QStringLiteral("SELECT 1")))
        return false;
    CancelScope cancel(progress, database(), probe);
    if (!probe.exec())
        return false;
    m_lastAnswer = std::chrono::steady_clock::now();
    return true;
}

// Replaces each {name} by the name quoted in the driver's own way: on SQLite, SELECT {Part No}
// becomes SELECT "Part No". Text outside braces is copied as it stands, and so is an empty {}.
QString Connection::expand(const QString& text) const
{
    static const QRegularExpression identifier(QStringLiteral("\\{([^{}]+)\\}"));
    const QSqlDriver* driver = database().driver();
    QString sql;
    qsizetype last = 0;
    for (auto it = identifier.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        sql += text.mid(last, match.capturedStart() - last);
        sql += driver->escapeIdentifier(match.captured(1), QSqlDriver::FieldName);
        last = match.capturedEnd();
    }
    return sql + text.mid(last);
}

ResultRows Connection::select(const Statement& statement, const Parameters& parameters,
                              CallProgress& progress)
{
    // true keeps the rows and also marks the statement as one that may be run again outside a
    // transaction.
    return run(statement, parameters, true, progress);
}

void Connection::execute(const Statement& statement, const Parameters& parameters,
                         CallProgress& progress)
{
    // The order of the tests matters: the probe costs a round trip, so it runs only after a long
    // idle time. Inside a transaction it is skipped, because a new connection would lose what was
    // already done.
    if (m_connected && !m_inTransaction && mayHaveGoneStale() && !answers(progress)) {
        disconnect();
        if (progress.timedOut())
            throw DatabaseFailure(QString()); // the waiting thread reports the bound
    }
    run(statement, parameters, false, progress);
}

// The steady clock keeps a change of the system time from making a connection look stale or
// recent.
bool Connection::mayHaveGoneStale() const
{
    return std::chrono::steady_clock::now() - m_lastAnswer >
           std::chrono::seconds(StaleAfterSeconds);
}

// Queries are cached under the text before expansion, so a repeated statement is neither expanded
// nor prepared again. A query that failed to prepare stays in the cache only until run()
// disconnects, which it does after any failure.
QSqlQuery& Connection::prepared(const Statement& statement, bool& ok)
{
    std::unique_ptr<QSqlQuery>& query = m_prepared[statement.text];
    ok = true;
    if (!query) {
        query = std::make_unique<QSqlQuery>(database());
        // Has to be set before preparing. It spares the driver from buffering rows, which is
        // enough because run() reads them once, from first to last.
        query->setForwardOnly(true);
        ok = query->prepare(expand(statement.text));
    }
    return *query;
}

ResultRows Connection::run(const Statement& statement, const Parameters& parameters, bool keepRows,
                           CallProgress& progress)
{
    for (;;) {
        // Read before connect() sets m_connected: a failure on a connection made just now is not
        // blamed on idleness.
        const bool fresh = !m_connected;
        connect(progress);
        const bool firstInTransaction = m_inTransaction && !m_transactionUsed;
        progress.expect(Database, m_config.bounds.statementSeconds);
        ResultRows result;
        bool ok;
        QSqlQuery& query = prepared(statement, ok);
        if (ok) {
            for (const auto& [name, value] : parameters)
                query.bindValue(name, value);
            // Covers fetching as well as exec(), since a driver may also block while rows arrive.
            CancelScope cancel(progress, database(), query);
            ok = query.exec();
            if (ok && keepRows) {
                const QSqlRecord record = query.record();
                // Declared names are matched by position. With two declared names and three result
                // fields, the third column gets the driver's field name.
                for (int i = 0; i < record.count(); ++i)
                    result.columns << (i < statement.columns.size() ? statement.columns.at(i)
                                                                    : record.fieldName(i));
                while (query.next()) {
                    QList<QVariant> row;
                    row.reserve(record.count());
                    for (int i = 0; i < record.count(); ++i)
                        row << query.value(i);
                    result.rows.push_back(std::move(row));
                }
                // next() returns false both at the end and on an error; only the error tells a
                // complete result from a partial one.
                ok = !query.lastError().isValid();
            }
            // Releases the cursor and its locks but keeps the query prepared for the next call.
            query.finish();
        }
        if (ok) {
            answered();
            return result;
        }
        // A kept connection that is gone is replaced, and the statement run again, where
        // that cannot write twice: a select outside a transaction, or the first statement
        // of a transaction, which the lost connection took with it.
        const bool lost =
            !m_sqlite && odbcConnectionLost(query.lastError(), query.result()->handle(),
                                            database().driver()->handle());
        const bool again = m_inTransaction ? firstInTransaction : keepRows;
        // fail() does not return, so the lines below run only for a repeat. Outside a transaction
        // the repeat starts with fresh set, so a second failure ends the loop.
        if (fresh || !lost || !again || progress.timedOut())
            fail(query.result()->handle(), query.lastError());
        disconnect();
        // disconnect() has cleared m_inTransaction, but the caller still counts on its
        // transaction, so a new one is opened before the statement runs again.
        if (firstInTransaction) {
            connect(progress);
            startTransaction(progress);
        }
    }
}

void Connection::answered()
{
    m_lastAnswer = std::chrono::steady_clock::now();
    // From here on a lost connection would take finished work with it, so run() no longer repeats
    // statements of this transaction.
    if (m_inTransaction)
        m_transactionUsed = true;
}

// Drops the connection and throws the driver's message, as SerializationFailure when
// another transaction got in the way.
void Connection::fail(const QVariant& statementHandle, const QSqlError& error)
{
    // The message and the SQLSTATEs are collected before disconnect(), which closes the handles
    // they are read from.
    const QString message = driverMessage(error);
    bool conflict = false;
    if (!m_sqlite) {
        // 40001 is the standard SQLSTATE for a serialization failure, and 40P01 is PostgreSQL's
        // for a deadlock. One match among several states is enough.
        for (const QString& state :
             odbcSqlStates(error, statementHandle, database().driver()->handle()))
            conflict =
                conflict || state == QLatin1String("40001") || state == QLatin1String("40P01");
    }
    disconnect();
    if (conflict)
        throw SerializationFailure(message);
    throw DatabaseFailure(message);
}

// Sends the SQL as written, without expand() or the cache, and never repeats it.
void Connection::command(const QString& sql, CallProgress& progress)
{
    progress.expect(Database, m_config.bounds.statementSeconds);
    QSqlQuery query(database());
    bool ok = query.prepare(sql);
    if (ok) {
        CancelScope cancel(progress, database(), query);
        ok = query.exec();
    }
    if (!ok)
        fail(query.result()->handle(), query.lastError());
    m_lastAnswer = std::chrono::steady_clock::now();
}

bool Connection::begin(CallProgress& progress)
{
    // Comes first because connecting is what determines m_transactions.
    connect(progress);
    if (m_transactions == Transactions::None)
        return false;
    startTransaction(progress);
    return true;
}

void Connection::startTransaction(CallProgress& progress)
{
    if (m_transactions == Transactions::Immediate) {
        command(QStringLiteral("BEGIN IMMEDIATE"), progress);
    } else {
        progress.expect(Database, m_config.bounds.statementSeconds);
        // The error is copied out of the block so that the database handle is gone when fail()
        // removes the connection.
        QSqlError error;
        {
            QSqlDatabase db = database();
            if (!db.transaction())
                error = db.lastError();
        }
        if (error.isValid())
            fail(QVariant(), error);
    }
    // Reached only on success, so a failed begin never leaves the flag set.
    m_inTransaction = true;
    m_transactionUsed = false;
}

void Connection::commit(CallProgress& progress)
{
    // Makes commit() harmless after begin() returned false.
    if (!m_inTransaction)
        return;
    if (m_transactions == Transactions::Immediate) {
        command(QStringLiteral("COMMIT"), progress);
    } else {
        progress.expect(Database, m_config.bounds.statementSeconds);
        QSqlError error;
        {
            QSqlDatabase db = database();
            if (!db.commit())
                error = db.lastError();
        }
        if (error.isValid())
            fail(QVariant(), error);
    }
    m_inTransaction = false;
}

// Does not use fail() or command(), which throw. After a failed statement the connection is
// already gone and this returns at once.
void Connection::rollback(CallProgress& progress) noexcept
{
    if (!m_inTransaction || !m_connected)
        return;
    m_inTransaction = false;
    progress.expect(Database, m_config.bounds.statementSeconds);
    bool ok;
    if (m_transactions == Transactions::Immediate) {
        QSqlQuery query(database());
        ok = query.exec(QStringLiteral("ROLLBACK"));
    } else {
        ok = database().rollback();
    }
    // Closing the connection leaves the database to discard the transaction.
    if (!ok)
        disconnect();
}

// `use` gets an open connection and should not keep a copy of it, since a later disconnect()
// removes it. What `use` throws passes through without dropping the connection.
void Connection::inspect(const std::function<void(const QSqlDatabase&)>& use,
                         CallProgress& progress)
{
    connect(progress);
    progress.expect(Database, m_config.bounds.statementSeconds);
    use(database());
}

QString Connection::driverDescription(CallProgress& progress)
{
    connect(progress);
    QSqlDatabase db = database();
    if (m_sqlite) {
        QSqlQuery query(db);
        // The result of exec() is not checked: if it fails, next() returns false and the version
        // stays empty.
        query.exec(QStringLiteral("SELECT sqlite_version()"));
        return QStringLiteral("SQLite %1")
            .arg(query.next() ? query.value(0).toString() : QString());
    }
    return odbcDriverDescription(db.driver()->handle());
}
