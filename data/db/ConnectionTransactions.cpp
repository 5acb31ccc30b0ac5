// Connection: the transactions that keep a check and its insert together.

#include "BoundedCall.h"
#include "Connection.h"
#include "DatabaseFailure.h"

namespace {

bool faultAsked(const std::shared_ptr<ConnectionFaults>& faults,
                std::function<bool()> ConnectionFaults::*fault)
{
    return faults && (faults.get()->*fault) && (faults.get()->*fault)();
}

} // namespace

bool Connection::begin(CallProgress& progress)
{
    const bool kept = m_connected;
    connect(progress);
    if (m_transactions == Transactions::None)
        return false;
    try {
        if (kept && faultAsked(m_config.faults, &ConnectionFaults::failBegin)) {
            disconnect();
            throw DatabaseFailure(QStringLiteral("Communication link failure"));
        }
        startTransaction(progress);
    } catch (const BoundPassed&) {
        throw;
    } catch (const DatabaseFailure&) {
        // Where beginning sends a statement (FreeTDS turning autocommit off), a connection
        // the server dropped while idle fails here, before anything is written: a fresh one
        // is safe.
        if (!kept || progress.boundPassed())
            throw;
        connect(progress);
        startTransaction(progress);
    }
    return true;
}

void Connection::startTransaction(CallProgress& progress)
{
    beforeStep(ConnectionStep::Begin, progress);
    if (m_transactions == Transactions::Immediate) {
        command(QStringLiteral("BEGIN IMMEDIATE"), progress);
    } else {
        progress.expect(DatabaseWaited, m_config.bounds.statementSeconds);
        try {
            m_link->beginSerializable();
        } catch (const LinkFailure& failure) {
            fail(failure);
        }
    }
    afterStep(ConnectionStep::Begin, progress);
    m_inTransaction = true;
    m_transactionUsed = false;
}

void Connection::commit(CallProgress& progress)
{
    if (!m_inTransaction)
        return;
    progress.expect(DatabaseWaited, m_config.bounds.statementSeconds);
    progress.setInDoubt(true);
    try {
        commitInDoubt(progress);
    } catch (const InDoubtFailure&) {
        throw;
    } catch (...) {
        progress.setInDoubt(false); // the commit failed for certain
        throw;
    }
    progress.setInDoubt(false);
}

// The commit itself, while its outcome is in doubt.
void Connection::commitInDoubt(CallProgress& progress)
{
    if (faultAsked(m_config.faults, &ConnectionFaults::loseCommit)) {
        disconnect(); // the open transaction goes with the connection
        throw InDoubtFailure(QStringLiteral("Communication link failure"));
    }
    const bool answerLost = faultAsked(m_config.faults, &ConnectionFaults::loseCommitAnswer);
    beforeStep(ConnectionStep::Commit, progress);
    bool autocommit = true;
    if (m_transactions == Transactions::Immediate) {
        command(QStringLiteral("COMMIT"), progress, true);
    } else {
        try {
            autocommit = m_link->endTransaction(true);
        } catch (const LinkFailure& failure) {
            fail(failure, true);
        }
    }
    afterStep(ConnectionStep::Commit, progress);
    m_inTransaction = false;
    if (!autocommit)
        disconnect(); // committed, but the next statement would run in a transaction
    if (answerLost) {
        disconnect();
        throw InDoubtFailure(QStringLiteral("Communication link failure"));
    }
}

void Connection::rollback(CallProgress& progress) noexcept
{
    if (!m_inTransaction || !m_connected)
        return;
    m_inTransaction = false;
    try {
        progress.expect(DatabaseWaited, m_config.bounds.statementSeconds);
    } catch (...) {
        disconnect(); // no step after a bound: the transaction goes with the connection
        return;
    }
    bool ok = true;
    try {
        beforeStep(ConnectionStep::Rollback, progress);
    } catch (...) {
        disconnect();
        return;
    }
    try {
        if (m_transactions == Transactions::Immediate)
            prepared(QStringLiteral("ROLLBACK")).statement->run({}, nullptr);
        else
            ok = m_link->endTransaction(false);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        disconnect();
}
