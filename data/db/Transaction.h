#pragma once

#include "Session.h"

#include <functional>

class CallProgress;
class Connection;

/// The statements of a unit of work, run directly on the connection, on the thread of its call.
class ConnectionSession : public Session
{
public:
    ConnectionSession(const QString& name, Connection& connection, CallProgress& progress)
        : Session(name), m_connection(connection), m_progress(progress)
    {
    }

protected:
    ResultRows runSelect(const Statement& statement, const Parameters& parameters) override;
    void runExecute(const Statement& statement, const Parameters& parameters) override;

private:
    Connection& m_connection;
    CallProgress& m_progress;
};

/// On the connection's thread: runs `pair` in one transaction (begun, committed when it
/// wrote, undone when it wrote nothing or failed) and returns what it returns. After a
/// SerializationFailure the pair runs again from its start, until `rerunSeconds` have passed since
/// the first; that failure is then thrown on. See DataSource::atomically.
bool RunTransaction(Connection& connection, CallProgress& progress, const QString& name,
                    int rerunSeconds, const std::function<bool(Session&)>& pair);
