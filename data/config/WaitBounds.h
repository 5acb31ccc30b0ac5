#pragma once

#include <QString>
#include <functional>
#include <optional>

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
