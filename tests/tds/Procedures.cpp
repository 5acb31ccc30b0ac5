/*
 * Maps each supported system procedure onto a run or a describe of the connection's database, then
 * closes the answer. Arguments are taken by position, and statements with values go through
 * execute, which gives every value a name. Prepared statements live in m_prepared under handles
 * counted up from 1, until they are unprepared. After the procedure's own tokens come the return
 * status, the output parameters and DONEPROC, in that order.
 */
#include "Procedures.h"

namespace {

QString textOf(const QList<Parameter>& parameters, int index)
{
    // A missing argument reads as empty text, so short calls need no checks of their own.
    return index < parameters.size() ? parameters[index].value.text : QString();
}

// sp_statistics (SQLStatistics) over SQLite's own index lists: one row per indexed column.
const QString StatisticsSql = QStringLiteral(
    "SELECT 'A01' AS TABLE_QUALIFIER, 'dbo' AS TABLE_OWNER, m.name AS TABLE_NAME, "
    "CASE il.\"unique\" WHEN 1 THEN 0 ELSE 1 END AS NON_UNIQUE, m.name AS INDEX_QUALIFIER, "
    "il.name AS INDEX_NAME, 3 AS TYPE, ii.seqno + 1 AS SEQ_IN_INDEX, ii.name AS COLUMN_NAME, "
    "'A' AS COLLATION, NULL AS CARDINALITY, NULL AS PAGES, NULL AS FILTER_CONDITION "
    "FROM sqlite_master AS m, pragma_index_list(m.name) AS il, pragma_index_info(il.name) AS ii "
    "WHERE m.type = 'table' AND m.name = @table_name "
    "ORDER BY NON_UNIQUE, TYPE, INDEX_NAME, SEQ_IN_INDEX");

} // namespace

QString Procedures::statementOf(const RpcCall& call) const
{
    const QString& name = call.procedure;
    if (name == QLatin1String("sp_executesql") || name == QLatin1String("sp_cursoropen"))
        return textOf(call.parameters, name == QLatin1String("sp_executesql") ? 0 : 1);
    if (name == QLatin1String("sp_prepexec") || name == QLatin1String("sp_prepare"))
        return textOf(call.parameters, 2);
    return {};
}

Database::Outcome Procedures::execute(Writer& out, const Prepared& statement,
                                      const QList<Parameter>& values)
{
    Parameters parameters;
    for (int i = 0; i < values.size(); ++i) {
        // A value's own name wins, then the declared name at its position, then a numbered one: a
        // third unnamed value after two declared names becomes @p3. Positions count named values
        // too.
        const QString name = !values[i].name.isEmpty()    ? values[i].name
                             : i < statement.names.size() ? statement.names[i]
                                                          : QStringLiteral("@p%1").arg(i + 1);
        parameters.insert(name, values[i].value);
    }
    return m_database.run(out, statement.sql, parameters, Token::DoneInProc);
}

Database::Outcome Procedures::call(Writer& out, const RpcCall& call, bool last)
{
    const QString& name = call.procedure;
    const QList<Parameter>& p = call.parameters;
    Database::Outcome outcome = Database::Done;
    QList<QPair<int, qint64>> outputs; // ordinal, value of int output parameters
    if (name == QLatin1String("sp_executesql")) {
        const QString declaration = p.size() > 1 ? textOf(p, 1) : QString();
        // Values start at the third argument; mid gives an empty list when there are none.
        outcome = execute(out, {textOf(p, 0), declaredNames(declaration)}, p.mid(2));
    } else if (name == QLatin1String("sp_prepexec") || name == QLatin1String("sp_prepare")) {
        // The arguments are the handle, the declaration, the statement and then the values. The
        // handle is stored and returned even if the statement then fails.
        const int handle = m_nextHandle++;
        m_prepared.insert(handle, {textOf(p, 2), declaredNames(textOf(p, 1))});
        outputs << qMakePair(0, qint64(handle));
        outcome = name == QLatin1String("sp_prepare")
                      ? m_database.describe(out, m_prepared[handle].sql)
                      : execute(out, m_prepared[handle], p.mid(3));
    } else if (name == QLatin1String("sp_execute")) {
        const int handle = p.isEmpty() ? 0 : int(p[0].value.integer);
        // The lookup has to come first, because operator[] would insert an empty statement for an
        // unknown handle. A call without arguments looks up 0, which is never handed out.
        if (!m_prepared.contains(handle)) {
            Token::message(
                out, 8179, 16,
                QStringLiteral("Could not find prepared statement with handle %1.").arg(handle));
            outcome = Database::Failed;
        } else {
            outcome = execute(out, m_prepared[handle], p.mid(1));
        }
    } else if (name == QLatin1String("sp_statistics")) {
        Parameters parameters;
        for (const Parameter& parameter : p)
            parameters.insert(parameter.name, parameter.value);
        // The query refers to @table_name, so that parameter has to arrive under its name rather
        // than by position.
        outcome = m_database.run(out, StatisticsSql, parameters, Token::DoneInProc);
    } else if (name == QLatin1String("sp_cursorclose")) {
    } else if (name == QLatin1String("sp_unprepare")) {
        // Removing an unknown handle does nothing and still counts as success.
        m_prepared.remove(p.isEmpty() ? 0 : int(p[0].value.integer));
    } else if (name == QLatin1String("sp_cursoropen")) {
        // The statement runs at once and no cursor is kept, so the cursor output is 0 and the row
        // count output -1. Other output parameters among the first five return the value they came
        // with. The declaration is the sixth argument, and the values follow it.
        outcome = execute(out, {textOf(p, 1), declaredNames(textOf(p, 5))}, p.mid(6));
        for (int i = 0; i < p.size() && i < 5; ++i) {
            if (p[i].output)
                outputs << qMakePair(i, i == 0 ? 0 : i == 4 ? -1 : p[i].value.integer);
        }
    } else {
        Token::message(out, 2812, 16,
                       QStringLiteral("Could not find stored procedure '%1'.").arg(name));
        outcome = Database::Failed;
    }
    // A cancelled call gets no status, outputs or DONEPROC here; ending the answer is left to the
    // caller.
    if (outcome == Database::Cancelled)
        return outcome;
    Token::returnStatus(out, outcome == Database::Done ? 0 : 1);
    for (const auto& [ordinal, value] : outputs)
        Token::returnInt(out, ordinal, p.value(ordinal).name, value);
    // A failed call still gets its full ending, marked with the error bit, so later calls of the
    // request can follow.
    Token::done(out, Token::DoneProc,
                (outcome == Database::Failed ? Token::Error : 0) | (last ? 0 : Token::More), 0xe0);
    return outcome;
}
