#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

/// A statement text whose table and column names stand in braces ("{MOCTA}"), to be quoted
/// with the connected driver's own identifier quoting, and whose values are named
/// parameters (":lot"). `columns` names the result columns of a select in order; fields are
/// found by these names, whatever names the driver reports.
struct Statement
{
    QString text;
    QStringList columns;
};

/// Named parameter values, bound in the order given.
using Parameters = QList<std::pair<QString, QVariant>>;

/// Supplies the password to join to an ODBC connection string when connecting, or nothing.
/// Called at each login, on the data source's own thread, never at construction. May throw
/// CredentialStoreFailure.
using PasswordSource = std::function<std::optional<QString>()>;

/// How long a data source waits for its database: a login, and each statement. A plant on a
/// slow link raises them in the settings.
struct WaitBounds
{
    int loginSeconds = 15;
    int statementSeconds = 30;
};
