#pragma once

#include <QString>

// What the station tells the clerk: its three kinds of message, and the application-level
// handler that turns every failure escaping a command into the failure message.

/// The three kinds of message the station shows. Every message is modal, centred on the
/// screen, has one "OK" button and closes with Enter or Esc. The window shows its messages
/// only through this interface, so that tests can stand in for the clerk.
class MessageDialogs
{
public:
    virtual ~MessageDialogs() = default;

    /// The error dialog: title "Error", the error icon, `message`.
    virtual void showError(const QString& message) = 0;
    /// The information message: the application's title, no icon, `message`.
    virtual void showInformation(const QString& message) = 0;
    /// The failure message: the application's title, the stop icon, `message` exactly as
    /// given (FailureHandler has already added any closing ".").
    virtual void showFailure(const QString& message) = 0;
};

/// The messages as real message boxes. The application's title is read from
/// QCoreApplication::applicationName() when a message is shown.
class MessageBoxDialogs : public MessageDialogs
{
public:
    void showError(const QString& message) override;
    void showInformation(const QString& message) override;
    void showFailure(const QString& message) override;
};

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
