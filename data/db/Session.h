#pragma once

#include "ConnectionConfig.h"

#include <QString>
#include <QStringList>
#include <vector>

/// One data source's operations as the statements use them (see Statements.h): close, run a
/// select and keep its rows open with the first row current, execute a statement that
/// returns no rows, count the rows, read a field of the current row. Holds at most one open
/// result. A DataSource is one; the statements of a unit of work (DataSource::atomically) run
/// on another, on the thread of the connection's call.
class Session
{
public:
    explicit Session(QString name) : m_name(std::move(name)) {}
    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const QString& name() const { return m_name; }

    /// Ends the open result, if any. Closing a closed session does nothing.
    void close();
    /// Runs a select and keeps its result open, its first row current.
    void select(const Statement& statement, const Parameters& parameters);
    /// Runs a statement that returns no rows; the session is closed afterwards.
    void execute(const Statement& statement, const Parameters& parameters);

    /// The exact number of rows of the open result (0 when none is open).
    int rowCount() const;
    /// The current row's value as text; empty text for null or when there is no row.
    QString fieldText(const QString& column) const;
    /// The current row's value as a whole number: fractions rounded half to even, 0 for
    /// null or when there is no row. Throws ConversionFailure for a value that is no number
    /// or does not fit in 32 bits.
    int fieldInteger(const QString& column) const;
    /// The open result's columns and rows (none when none is open).
    ResultRows result() const { return {m_columns, m_rows}; }

protected:
    virtual ResultRows runSelect(const Statement& statement, const Parameters& parameters) = 0;
    virtual void runExecute(const Statement& statement, const Parameters& parameters) = 0;

private:
    const QVariant* field(const QString& column) const;

    QString m_name;
    QStringList m_columns;
    std::vector<QList<QVariant>> m_rows;
};
