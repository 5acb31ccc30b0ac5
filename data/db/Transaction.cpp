/*
 * Runs a check and its write as one transaction and passes a session's statements on to the
 * connection. Each attempt gets a new ConnectionSession, so no open result is carried into a
 * rerun.
 */
#include "Transaction.h"

#include "BoundedCall.h"
#include "Connection.h"
#include "DatabaseFailure.h"

#include <chrono>
#include <optional>

ResultRows ConnectionSession::runSelect(const Statement& statement, const Parameters& parameters)
{
    return m_connection.select(statement, parameters, m_progress);
}

void ConnectionSession::runExecute(const Statement& statement, const Parameters& parameters)
{
    m_connection.execute(statement, parameters, m_progress);
}

bool RunTransaction(Connection& connection, CallProgress& progress, const QString& name,
                    int rerunSeconds, const std::function<bool(Session&)>& pair)
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> rerunsUntil;
    for (;;) {
        try {
            ConnectionSession session(name, connection, progress);
            const bool began = connection.begin(progress);
            const bool wrote = pair(session);
            // The commit is inside the try, so a SerializationFailure from it also reruns the
            // pair; the pair must therefore bear being run more than once.
            if (began && wrote)
                connection.commit(progress);
            else if (began)
                connection.rollback(progress); // nothing to commit, nothing to read back
            return wrote;
        } catch (const SerializationFailure&) {
            connection.rollback(progress);
            const auto now = Clock::now();
            if (!rerunsUntil)
                rerunsUntil = now + std::chrono::seconds(rerunSeconds);
            // The limit is tested only after a failure and cuts no attempt short. With 5 seconds,
            // a failure 4 seconds after the first leads to a rerun, one at 5 is thrown; with 0 the
            // first is thrown at once.
            if (now >= *rerunsUntil)
                throw;
        } catch (...) {
            connection.rollback(progress);
            throw;
        }
    }
}
