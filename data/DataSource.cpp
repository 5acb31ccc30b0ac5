/*
 * Hands statements and transaction steps to a connection thread and keeps the rows of the last
 * select in memory. The thread is created on first need, and call() drops it once it had to be
 * given up. select() fills m_columns and m_rows only after its call has succeeded, and the field
 * readers use the first row without touching the connection. execute() and beginTransaction()
 * empty the result first.
 */
#include "DataSource.h"

#include "Connection.h"
#include "ConnectionThread.h"
#include "DatabaseFailure.h"
#include "FieldValue.h"

DataSource::DataSource(QString name, QString connectionSetting, PasswordSource password,
                       WaitBounds bounds)
    : m_config{std::move(name), std::move(connectionSetting), std::move(password), bounds}
{
}

DataSource::~DataSource() = default;

const QString& DataSource::name() const
{
    return m_config.name;
}

ConnectionThread& DataSource::thread()
{
    if (!m_thread)
        m_thread = std::make_unique<ConnectionThread>(m_config);
    return *m_thread;
}

// Runs `work` on the connection's thread; a thread that had to be given up is dropped, so
// that the next statement starts on a fresh one.
template <class Work>
auto DataSource::call(Work work)
{
    using Result = decltype(work(std::declval<Connection&>(), std::declval<CallProgress&>()));
    try {
        return thread().call<Result>(std::move(work));
    } catch (...) {
        if (m_thread && m_thread->abandoned())
            m_thread.reset();
        throw;
    }
}

void DataSource::close()
{
    m_columns.clear();
    m_rows.clear();
}

bool DataSource::isConnected()
{
    // Tests m_thread first so that asking does not start a thread; without one the answer is
    // false.
    return m_thread && call([](Connection& c, CallProgress&) { return c.isConnected(); });
}

void DataSource::select(const Statement& statement, const Parameters& parameters)
{
    close();
    // The lambda holds copies of the statement and parameters, since a call that was given up may
    // still be running after select() has thrown.
    ResultRows result = call([statement, parameters](Connection& c, CallProgress& progress) {
        return c.select(statement, parameters, progress);
    });
    m_columns = std::move(result.columns);
    m_rows = std::move(result.rows);
}

void DataSource::execute(const Statement& statement, const Parameters& parameters)
{
    close();
    call([statement, parameters](Connection& c, CallProgress& progress) {
        c.execute(statement, parameters, progress);
        // ConnectionThread::call() keeps the outcome in a std::optional, which cannot hold void,
        // so the work returns a dummy value.
        return true;
    });
}

int DataSource::rowCount() const
{
    return static_cast<int>(m_rows.size());
}

const QVariant* DataSource::field(const QString& column) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return m_rows.empty() ? nullptr : &m_rows.front().at(i);
    }
    // Without columns no result is open and there is no value to give; with an open result an
    // unknown column throws, even when there are no rows.
    if (m_columns.isEmpty())
        return nullptr;
    throw DatabaseFailure(QStringLiteral("%1: Field '%2' not found").arg(name(), column));
}

QString DataSource::fieldText(const QString& column) const
{
    const QVariant* value = field(column);
    return value && !value->isNull() ? value->toString() : QString();
}

int DataSource::fieldInteger(const QString& column) const
{
    const QVariant* value = field(column);
    return value ? roundedInteger(*value) : 0;
}

bool DataSource::beginTransaction()
{
    close();
    return call([](Connection& c, CallProgress& progress) { return c.begin(progress); });
}

void DataSource::commitTransaction()
{
    call([](Connection& c, CallProgress& progress) {
        c.commit(progress);
        return true;
    });
}

void DataSource::rollbackTransaction() noexcept
{
    // Without a thread there is nothing to undo, and call() would start a new one just to roll
    // back.
    if (!m_thread)
        return;
    try {
        call([](Connection& c, CallProgress& progress) {
            c.rollback(progress);
            return true;
        });
    } catch (...) {
        // The connection is dropped with its transaction; the failure that ended the pair
        // is the one to report.
    }
}

QString DataSource::driverDescription()
{
    return call([](Connection& c, CallProgress& progress) { return c.driverDescription(progress); });
}
