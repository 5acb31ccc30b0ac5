// Connection: the statements, prepared once per connection, each with its bound and cancel.

#include "BoundedCall.h"
#include "Connection.h"
#include "DatabaseFailure.h"
#include "StatementText.h"

namespace {

// The result's columns under the names the statement declares.
ResultRows named(const Statement& statement, ResultRows rows)
{
    for (qsizetype i = 0; i < rows.columns.size() && i < statement.columns.size(); ++i)
        rows.columns[i] = statement.columns.at(i);
    return rows;
}

} // namespace

Connection::Prepared& Connection::prepared(const QString& text)
{
    if (auto it = m_prepared.find(text); it != m_prepared.end())
        return it->second;
    Prepared prepared;
    const QString sql = linkText(
        text, [this](const QString& name) { return m_link->quote(name); }, prepared.names);
    prepared.distinctNames = distinct(prepared.names);
    prepared.statement = m_link->prepare(sql);
    return m_prepared.emplace(text, std::move(prepared)).first->second;
}

bool Connection::runCancellable(Prepared& prepared, const QList<QVariant>& values, ResultRows* rows,
                                CallProgress& progress, std::unique_ptr<LinkFailure>& failure,
                                const ConnectionStep* step)
{
    if (step)
        beforeStep(*step, progress);
    progress.setCanceller(prepared.statement->canceller());
    try {
        prepared.statement->run(values, rows);
        if (step)
            afterStep(*step, progress); // an answer held on its way back: its cancel still set
    } catch (const LinkFailure& f) {
        failure = std::make_unique<LinkFailure>(f);
    } catch (...) {
        // Nothing of the statement is freed while a cancel may still point at it.
        progress.clearCanceller();
        throw;
    }
    if (!progress.clearCanceller()) {
        prepared.statement.reset();
        disconnect();
        return false;
    }
    return true;
}

// Whether the kept connection still reaches its database: the server may have restarted or
// dropped it while it was idle.
bool Connection::answers(CallProgress& progress)
{
    progress.expect(DatabaseWaited, m_config.bounds.statementSeconds);
    std::unique_ptr<LinkFailure> failure;
    ResultRows rows;
    try {
        if (!runCancellable(prepared(QStringLiteral("SELECT 1")), {}, &rows, progress, failure,
                            nullptr))
            return false;
    } catch (const LinkFailure&) {
        return false;
    }
    if (failure)
        return false;
    m_lastAnswer = std::chrono::steady_clock::now();
    return true;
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

ResultRows Connection::run(const Statement& statement, const Parameters& parameters, bool keepRows,
                           CallProgress& progress)
{
    for (;;) {
        const bool fresh = !m_connected;
        connect(progress);
        const bool firstInTransaction = m_inTransaction && !m_transactionUsed;
        progress.expect(DatabaseWaited, m_config.bounds.statementSeconds);
        ResultRows result;
        std::unique_ptr<LinkFailure> failure;
        const ConnectionStep step = keepRows ? ConnectionStep::Select : ConnectionStep::Execute;
        const bool inUnit = m_inTransaction;
        try {
            Prepared& p = prepared(!statement.sqlServer.isEmpty() &&
                                           m_link->dialect() == Link::Dialect::SqlServer
                                       ? statement.sqlServer
                                       : statement.text);
            if (!runCancellable(p, positionalValues(p.names, parameters, p.distinctNames),
                                keepRows ? &result : nullptr, progress, failure, &step)) {
                // A cancel was sent: the connection is closed, its transaction undone, and a
                // unit that was in one fails, whatever the statement answered.
                if (failure)
                    throw DatabaseFailure(failure->message());
                if (inUnit)
                    throw BoundPassed();
                return named(statement, std::move(result));
            }
        } catch (const LinkFailure& f) { // the prepare
            failure = std::make_unique<LinkFailure>(f);
        }
        if (!failure) {
            answered();
            return named(statement, std::move(result));
        }
        // A kept connection that is gone is replaced, and the statement run again, where
        // that cannot write twice: a select outside a transaction, or the first statement
        // of a transaction, which the lost connection took with it.
        const bool again = m_inTransaction ? firstInTransaction : keepRows;
        if (fresh || !failure->lost() || !again || progress.boundPassed())
            fail(*failure);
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
void Connection::fail(const LinkFailure& failure, bool inDoubt)
{
    disconnect();
    if (failure.conflict())
        throw SerializationFailure(failure.message());
    if (inDoubt && failure.lost())
        throw InDoubtFailure(failure.message());
    throw DatabaseFailure(failure.message());
}

void Connection::command(const QString& text, CallProgress& progress, bool inDoubt)
{
    progress.expect(DatabaseWaited, m_config.bounds.statementSeconds);
    std::unique_ptr<LinkFailure> failure;
    try {
        if (!runCancellable(prepared(text), {}, nullptr, progress, failure, nullptr)) {
            if (inDoubt)
                throw InDoubtFailure(failure ? failure->message() : QString());
            if (failure)
                throw DatabaseFailure(failure->message());
            throw BoundPassed();
        }
    } catch (const LinkFailure& f) {
        failure = std::make_unique<LinkFailure>(f);
    }
    if (failure)
        fail(*failure);
    m_lastAnswer = std::chrono::steady_clock::now();
}
