#pragma once

#include "DataSource.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

// The sessions of a trial import: data sources that only read, and a session that reaches no
// database and keeps the rows that would have been written.

/// One statement that a trial ran, as it ran.
struct TrialStatement
{
    QString name;       // the statement function: "LookupOrder", "ProductKnown", ...
    QString dataSource; // as shown: "ERP 製令資料庫", ...
    double milliseconds = 0;
    bool connected = false; // the data source connected for it: the login is in the time
    bool failed = false;
    ResultRows result; // the rows it returned
};

/// The statements of a trial, in the order they ran.
using TrialStatements = std::vector<TrialStatement>;

/// A data source of a trial: connected read-only (where the driver allows it), each select
/// timed and kept in `log`, and every statement that would write refused before it reaches
/// the connection (it throws Failure), as are atomically and inspect (see DataSource).
class TrialSource : public DataSource
{
public:
    TrialSource(const DataSourceName& name, QString setting, PasswordSource password,
                WaitBounds bounds, WaitIndicator* indicator, std::shared_ptr<TrialStatements> log);
    /// Where the next statements are logged.
    void setLog(std::shared_ptr<TrialStatements> log) { m_log = std::move(log); }

protected:
    ResultRows runSelect(const Statement& statement, const Parameters& parameters) override;
    void runExecute(const Statement& statement, const Parameters& parameters) override;

private:
    std::shared_ptr<TrialStatements> m_log;
};

/// A row that the import would write, column by column, the values as the statement binds
/// them.
struct TrialRow
{
    QString table;
    QList<QPair<QString, QString>> columns;
};

/// A session that reaches no database: a statement executed on it becomes a TrialRow (an
/// insert's columns, named in the statement, paired with its values in order); a select
/// throws Failure.
class RecordingSession : public Session
{
public:
    RecordingSession() : Session(QStringLiteral("trial")) {}
    const QList<TrialRow>& rows() const { return m_rows; }

protected:
    ResultRows runSelect(const Statement& statement, const Parameters& parameters) override;
    void runExecute(const Statement& statement, const Parameters& parameters) override;

private:
    QList<TrialRow> m_rows;
};

/// The name of the statement function that runs `statement` ("LookupOrder", ...), or its
/// text for any other.
QString StatementName(const Statement& statement);
