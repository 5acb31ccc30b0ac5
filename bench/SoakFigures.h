#pragma once

#include "TestDatabases.h"

#include <QString>
#include <QStringList>
#include <map>

/// The soak's figures: what the process and the server hold after each import, what the
/// clerk was told, and what disagreed with the rows.
class SoakFigures
{
public:
    explicit SoakFigures(const Backend& backend);

    /// After an import whose late answers have landed: threads, descriptors, memory and the
    /// server's sessions now.
    void sample();
    /// One import: whether a fault was met, its last word, and what was wrong (empty: it
    /// agreed with the rows).
    void command(bool faulted, const QString& last, const QString& wrong, const QString& lot);
    /// The station has closed: waits for its threads, then counts what is left.
    void closed();
    /// Prints everything; true when nothing disagreed and nothing was left.
    bool report(qint64 elapsedMs) const;

private:
    struct Range
    {
        long first = -1, last = 0, max = 0;
        void add(long value);
    };

    Backend m_backend;
    Range m_threads, m_fds, m_rssKb, m_sessions, m_idleInTransaction;
    int m_commands = 0, m_faulted = 0;
    std::map<QString, int> m_told;
    QStringList m_wrong;
    long m_busyLeft = 0, m_sessionsLeft = 0;
};
