#pragma once

#include "Statement.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CallProgress;

/// The steps of a connection that a test can hold (ConnectionFaults::beforeStep, afterStep).
enum class ConnectionStep
{
    Login,
    Begin,
    Select,
    Execute,
    Commit,
    Rollback,
};

/// Faults that tests make a connection meet where no real server can produce them. Each is
/// asked once per occasion; a product connection has none.
struct ConnectionFaults
{
    /// Before a transaction begins on a kept connection: true makes the begin fail as a
    /// driver fails on a connection that the server has dropped.
    std::function<bool()> failBegin;
    /// Before a commit: true applies the commit and then loses its answer.
    std::function<bool()> loseCommitAnswer;
    /// Before a commit: true loses the commit itself, with the connection.
    std::function<bool()> loseCommit;
    /// Runs on the connection's thread just before the driver is asked to do `step`, once the
    /// step's bound is set: a test holds the step here as a slow server would, and may set a
    /// canceller of its own on `progress` (cleared again before it returns) to be woken by the
    /// cancel. May throw as the driver would (DatabaseFailure).
    std::function<void(ConnectionStep step, CallProgress& progress)> beforeStep;
    /// Runs just after the driver has done `step`, before its answer is taken: the step has
    /// taken effect in the database, and a test holds its answer here as a slow network would.
    std::function<void(ConnectionStep step, CallProgress& progress)> afterStep;
};

/// What a data source's connection needs to connect.
struct ConnectionConfig
{
    QString name;    // the data source's shown name (DataSourceName), for messages
    QString setting; // a connection setting as ConnectionSettings holds it
    PasswordSource password;
    WaitBounds bounds;
    std::shared_ptr<ConnectionFaults> faults; // tests only
    bool readOnly = false;                    // opened read-only where the driver allows it
    /// True while the connection's driver is logging in (may be null): read by the data
    /// source when it gives a call up.
    std::shared_ptr<std::atomic<bool>> loggingIn = nullptr;
};

/// The rows of a select, under the column names the statement declares.
struct ResultRows
{
    QStringList columns;
    std::vector<QList<QVariant>> rows;
};

/// What a connection's steps wait for, as messages name it: "資料庫".
extern const QString DatabaseWaited;

/// The station's own message for a wait that passed its bound: "<name>：<what>在 <n> 秒內沒有回應".
QString NoAnswerMessage(const QString& name, const QString& what, int seconds);
