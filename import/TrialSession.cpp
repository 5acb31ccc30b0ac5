/*
 * Runs the statements of a trial import so that none of them writes. TrialSource passes selects on
 * to the real data source and logs their time, rows and failures; RecordingSession reaches no
 * database and turns the text of an insert into a TrialRow. Each class throws Failure for the kind
 * of statement it does not handle.
 */
#include "TrialSession.h"

#include "Failure.h"
#include "Statements.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

const QString NoWrites = QStringLiteral("試算不寫入資料庫");

} // namespace

QString StatementName(const Statement& statement)
{
    // Statements are matched by text rather than by address, so a copy of a known one still gets
    // its name.
    const std::pair<const Statement*, const char*> known[] = {
        {&Sql::LookupOrder, "LookupOrder"}, {&Sql::ProductKnown, "ProductKnown"},
        {&Sql::AddProduct, "AddProduct"},   {&Sql::QueueEntryExists, "QueueEntryExists"},
        {&Sql::QueueLabels, "QueueLabels"},
    };
    for (const auto& [candidate, name] : known) {
        if (candidate->text == statement.text)
            return QString::fromLatin1(name);
    }
    return statement.text;
}

TrialSource::TrialSource(const DataSourceName& name, QString setting, PasswordSource password,
                         WaitBounds bounds, WaitIndicator* indicator,
                         std::shared_ptr<TrialStatements> log)
    : DataSource(name, std::move(setting), std::move(password), bounds, indicator, true),
      m_log(std::move(log))
{
}

ResultRows TrialSource::runSelect(const Statement& statement, const Parameters& parameters)
{
    TrialStatement ran;
    ran.name = StatementName(statement);
    ran.dataSource = shownName();
    // Read before the select, which may open the connection; asked afterwards, it could not tell
    // whether the login is part of the time. It is also true when that login fails.
    ran.connected = !isConnected();
    QElapsedTimer timer;
    timer.start();
    try {
        ran.result = DataSource::runSelect(statement, parameters);
    } catch (...) {
        // Nanoseconds to milliseconds with the fraction kept: 2500000 becomes 2.5.
        ran.milliseconds = timer.nsecsElapsed() / 1e6;
        ran.failed = true;
        // The failed select is logged before the exception goes on, so the log's last entry shows
        // where the trial stopped, with no rows.
        m_log->push_back(ran);
        throw;
    }
    ran.milliseconds = timer.nsecsElapsed() / 1e6;
    m_log->push_back(ran);
    return ran.result;
}

void TrialSource::runExecute(const Statement& statement, const Parameters&)
{
    throw Failure(QStringLiteral("%1：%2（%3）").arg(name(), NoWrites, StatementName(statement)));
}

ResultRows RecordingSession::runSelect(const Statement& statement, const Parameters&)
{
    throw Failure(QStringLiteral("%1（%2）").arg(NoWrites, StatementName(statement)));
}

// "INSERT INTO {T} ({a}, {b}, ...) VALUES (...)": the table, and the columns in the order the
// values are bound.
void RecordingSession::runExecute(const Statement& statement, const Parameters& parameters)
{
    // For "INSERT INTO {T} ({a}, {b}) ..." this captures "T" and "{a}, {b}"; what follows the
    // column list is not looked at.
    static const QRegularExpression insert(
        QStringLiteral("^INSERT INTO \\{([^{}]+)\\} \\(([^()]*)\\)"));
    static const QRegularExpression name(QStringLiteral("\\{([^{}]+)\\}"));
    const QRegularExpressionMatch match = insert.match(statement.text);
    if (!match.hasMatch())
        throw Failure(QStringLiteral("%1（%2）").arg(NoWrites, StatementName(statement)));
    TrialRow row{match.captured(1), {}};
    int i = 0;
    // The second column takes the second parameter, and so on. A column beyond the last parameter
    // gets empty text, and surplus parameters are dropped.
    for (auto it = name.globalMatch(match.captured(2)); it.hasNext(); ++i) {
        const QString column = it.next().captured(1);
        row.columns.append(
            {column, i < parameters.size() ? parameters.at(i).second.toString() : QString()});
    }
    m_rows.append(row);
}
