#pragma once

#include <QString>

class MessageDialogs;

/// The application-level handler: every failure that escapes a command ends up here and is
/// shown as the failure message, after which the event loop goes on and the window stays
/// usable. There is one per process; the window's commands and the application's event
/// dispatch (StationApplication::notify) both hand their failures to it.
class FailureHandler
{
public:
    explicit FailureHandler(MessageDialogs& dialogs);

    /// Shows the exception being handled. Call only inside a catch block. A Failure shows
    /// its message; any other std::exception its what() text; anything else a generic text.
    /// Never throws.
    void handleCurrentException() noexcept;

    /// The text of the failure message for `message`: a "." is appended when the last
    /// character's code is above 46 (the code of ".").
    static QString failureText(const QString& message);

private:
    MessageDialogs& m_dialogs;
};
