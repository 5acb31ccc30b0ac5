// Connection: the statements, prepared once per connection, each with its bound and cancel.

#include "BoundedCall.h"
#include "Connection.h"
#include "DatabaseFailure.h"
#include "OdbcHandles.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <sqlite3.h>

namespace {

std::function<void()> sqliteInterrupter(const QVariant& handle)
{
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return {};
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    return db ? std::function<void()>([db] { sqlite3_interrupt(db); }) : nullptr;
}

} // namespace

// Lets the waiting thread cancel `query` while it runs.
void Connection::cancellable(CallProgress& progress, const QSqlQuery& query)
{
    progress.setCanceller(m_sqlite ? sqliteInterrupter(database().driver()->handle())
                                   : odbcCanceller(query.result()->handle()));
}

// The statement has returned: its cancel is forgotten, once a cancel that runs has returned.
// False when a cancel was sent: the connection's state is unknown, so it is closed here, on
// its own thread, which undoes its open transaction.
bool Connection::endCancellable(CallProgress& progress, std::unique_ptr<QSqlQuery>& query)
{
    if (progress.clearCanceller())
        return true;
    query.reset();
    disconnect();
    return false;
}

// Whether the kept connection still reaches its database: the server may have restarted or
// dropped it while it was idle.
bool Connection::answers(CallProgress& progress)
{
    progress.expect(DatabaseWaited, m_config.bounds.statementSeconds);
    auto probe = std::make_unique<QSqlQuery>(database());
    if (!probe->prepare(QStringLiteral("SELECT 1")))
        return false;
    cancellable(progress, *probe);
    const bool ok = probe->exec();
    if (!endCancellable(progress, probe) || !ok)
        return false;
    m_lastAnswer = std::chrono::steady_clock::now();
    return true;
}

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
    return run(statement, parameters, true, progress);
}

void Connection::execute(const Statement& statement, const Parameters& parameters,
                         CallProgress& progress)
{
    if (m_connected && !m_inTransaction && mayHaveGoneStale() && !answers(progress)) {
        disconnect();
        progress.checkBound();
    }
    run(statement, parameters, false, progress);
}

bool Connection::mayHaveGoneStale() const
{
    return std::chrono::steady_clock::now() - m_lastAnswer >
           std::chrono::seconds(StaleAfterSeconds);
}

QSqlQuery& Connection::prepared(const Statement& statement, bool& ok)
{
    std::unique_ptr<QSqlQuery>& query = m_prepared[statement.text];
    ok = true;
    if (!query) {
        query = std::make_unique<QSqlQuery>(database());
        query->setForwardOnly(true);
        ok = query->prepare(expand(statement.text));
    }
    return *query;
}

ResultRows Connection::run(const Statement& statement, const Parameters& parameters, bool keepRows,
                           CallProgress& progress)
{
    for (;;) {
        const bool fresh = !m_connected;
        connect(progress);
        const bool firstInTransaction = m_inTransaction && !m_transactionUsed;
        progress.expect(DatabaseWaited, m_config.bounds.statementSeconds);
        ResultRows result;
        bool ok;
        QSqlQuery& query = prepared(statement, ok);
        if (ok) {
            for (const auto& [name, value] : parameters)
                query.bindValue(name, value);
            const ConnectionStep step = keepRows ? ConnectionStep::Select : ConnectionStep::Execute;
            beforeStep(step, progress);
            cancellable(progress, query);
            ok = query.exec();
            if (ok)
                afterStep(step, progress);
            if (ok && keepRows) {
                const QSqlRecord record = query.record();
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
                ok = !query.lastError().isValid();
            }
            if (!progress.clearCanceller()) {
                // A cancel was sent: the connection is closed here, undoing its transaction,
                // and a unit that was in one fails, whatever the statement answered.
                const QString message = driverMessage(query.lastError());
                const bool inUnit = m_inTransaction;
                disconnect();
                if (ok && !inUnit)
                    return result;
                if (ok)
                    throw BoundPassed();
                throw DatabaseFailure(message);
            }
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
        if (fresh || !lost || !again || progress.boundPassed())
            fail(query.result()->handle(), query.lastError());
        disconnect();
        if (firstInTransaction) {
            connect(progress);
            startTransaction(progress);
        }
    }
}

void Connection::answered()
{
    m_lastAnswer = std::chrono::steady_clock::now();
    if (m_inTransaction)
        m_transactionUsed = true;
}

// Drops the connection and throws the driver's message: as SerializationFailure when
// another transaction got in the way, as InDoubtFailure for a commit (`inDoubt`) whose
// connection was lost.
void Connection::fail(const QVariant& statementHandle, const QSqlError& error, bool inDoubt)
{
    const QString message = driverMessage(error);
    bool conflict = false;
    bool lost = false;
    if (!m_sqlite && QSqlDatabase::contains(m_connectionName)) {
        const QVariant connectionHandle = database().driver()->handle();
        for (const QString& state : odbcSqlStates(error, statementHandle, connectionHandle))
            conflict =
                conflict || state == QLatin1String("40001") || state == QLatin1String("40P01");
        lost = odbcConnectionLost(error, statementHandle, connectionHandle);
    }
    disconnect();
    if (conflict)
        throw SerializationFailure(message);
    if (inDoubt && lost)
        throw InDoubtFailure(message);
    throw DatabaseFailure(message);
}

void Connection::command(const QString& sql, CallProgress& progress, bool inDoubt)
{
    progress.expect(DatabaseWaited, m_config.bounds.statementSeconds);
    auto query = std::make_unique<QSqlQuery>(database());
    bool ok = query->prepare(sql);
    if (ok) {
        cancellable(progress, *query);
        ok = query->exec();
        const QSqlError error = query->lastError();
        if (!endCancellable(progress, query)) {
            if (inDoubt)
                throw InDoubtFailure(ok ? QString() : driverMessage(error));
            if (ok)
                throw BoundPassed();
            throw DatabaseFailure(driverMessage(error));
        }
    }
    if (!ok)
        fail(query->result()->handle(), query->lastError());
    m_lastAnswer = std::chrono::steady_clock::now();
}
