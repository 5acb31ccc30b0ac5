#pragma once

#include "Connection.h"
#include "DatabaseFailure.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class ConnectionThread;

/// One database reached through one connection setting (see ConnectionSettings), holding at
/// most one open result.
///
/// Its connection lives on a thread of its own (ConnectionThread), where logins, statements
/// and the credential store's answer are waited for; the calling thread waits for each call
/// within its bound (WaitBounds: the login, each statement; 15 s for the credential store),
/// keeping its events flowing. When a bound passes, the running statement is cancelled; a
/// driver that has still not returned after a short grace has its connection given up, and
/// the next statement starts afresh on a new one. Either way the call throws DatabaseFailure
/// "<name>: no answer from the database within <n> s".
///
/// The connection opens at the first statement and stays open for the next ones (see
/// Connection for when a statement is tried again on a fresh one). Every other failure
/// throws DatabaseFailure with the driver's message.
class DataSource
{
public:
    using PasswordSource = ::PasswordSource;

    DataSource(QString name, QString connectionSetting, PasswordSource password = {},
               WaitBounds bounds = {});
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    const QString& name() const;

    /// Ends the open result, if any. Closing a closed data source does nothing.
    void close();
    /// Runs a select and keeps its result open, its first row current.
    void select(const Statement& statement, const Parameters& parameters);
    /// Runs a statement that returns no rows. The data source is closed afterwards.
    void execute(const Statement& statement, const Parameters& parameters);

    /// The exact number of rows of the open result (0 when none is open).
    int rowCount() const;
    /// The current row's value as text; empty text for null or when there is no row.
    QString fieldText(const QString& column) const;
    /// The current row's value as a whole number: fractions rounded half to even, 0 for
    /// null or when there is no row. Throws ConversionFailure for a value that is no number
    /// or does not fit in 32 bits.
    int fieldInteger(const QString& column) const;

    /// Connects now (if not connected) and returns the driver's name and version as the
    /// driver reports them. Used by the settings editor's connection test.
    QString driverDescription();
    /// Whether a connection is currently held.
    bool isConnected();

    /// Runs `pair`, a check and the insert it decides on (returning what the caller needs
    /// to know), as one transaction where the database offers one (see Connection::begin),
    /// so that two stations cannot both find a row missing and both add it. When another
    /// station's transaction gets in the way (SerializationFailure), the pair runs once more
    /// from its check, which then finds that station's row. Any failure undoes what the pair
    /// wrote and is thrown on; where the driver offers no transactions the pair simply runs.
    template <class Pair>
    auto atomically(Pair pair) -> decltype(pair());

private:
    bool beginTransaction();
    void commitTransaction();
    void rollbackTransaction() noexcept;
    ConnectionThread& thread();
    template <class Work>
    auto call(Work work);
    const QVariant* field(const QString& column) const;

    ConnectionConfig m_config;
    std::unique_ptr<ConnectionThread> m_thread;
    QStringList m_columns;
    std::vector<QList<QVariant>> m_rows;
};

template <class Pair>
auto DataSource::atomically(Pair pair) -> decltype(pair())
{
    for (bool again = true;; again = false) {
        const bool guarded = beginTransaction();
        try {
            auto outcome = pair();
            if (guarded)
                commitTransaction();
            return outcome;
        } catch (const SerializationFailure&) {
            rollbackTransaction();
            if (!again || !guarded)
                throw;
        } catch (...) {
            rollbackTransaction();
            throw;
        }
    }
}
