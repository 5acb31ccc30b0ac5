/*
 * Keeps at most one result in memory, column names beside rows, and hands out fields of its first
 * row. select and execute both drop the old result before running, so a run that throws leaves the
 * session closed.
 */
#include "Session.h"

#include "DatabaseFailure.h"
#include "FieldValue.h"

void Session::close()
{
    m_columns.clear();
    m_rows.clear();
}

void Session::select(const Statement& statement, const Parameters& parameters)
{
    close();
    ResultRows result = runSelect(statement, parameters);
    m_columns = std::move(result.columns);
    m_rows = std::move(result.rows);
}

void Session::execute(const Statement& statement, const Parameters& parameters)
{
    close();
    runExecute(statement, parameters);
}

int Session::rowCount() const
{
    return static_cast<int>(m_rows.size());
}

const QVariant* Session::field(const QString& column) const
{
    // The name is looked up before the rows matter, so an unknown column throws even when the
    // result has no rows. Of names equal but for case, the first wins.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return m_rows.empty() ? nullptr : &m_rows.front().at(i);
    }
    if (m_columns.isEmpty())
        return nullptr;
    throw DatabaseFailure(QStringLiteral("%1: Field '%2' not found").arg(m_name, column));
}

QString Session::fieldText(const QString& column) const
{
    const QVariant* value = field(column);
    return value && !value->isNull() ? value->toString() : QString();
}

int Session::fieldInteger(const QString& column) const
{
    const QVariant* value = field(column);
    return value ? roundedInteger(*value) : 0;
}
