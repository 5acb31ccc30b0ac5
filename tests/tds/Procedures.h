#pragma once

// The system procedures a driver calls by RPC: sp_executesql, sp_prepare, sp_prepexec,
// sp_execute, sp_unprepare, and sp_cursoropen for statements that return no rows.

#include "Database.h"
#include "Requests.h"

#include <QHash>

class Procedures
{
public:
    explicit Procedures(Database& database) : m_database(database) {}

    /// Answers `call`; the last call of a request ends with a final DONEPROC.
    Database::Outcome call(Writer& out, const RpcCall& call, bool last);
    /// The statement text that `call` runs, for the request log (empty when none).
    QString statementOf(const RpcCall& call) const;

private:
    struct Prepared
    {
        QString sql;
        QStringList names;
    };
    Database::Outcome execute(Writer& out, const Prepared& statement,
                              const QList<Parameter>& values);

    Database& m_database;
    QHash<int, Prepared> m_prepared;
    int m_nextHandle = 1;
};
