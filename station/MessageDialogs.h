#pragma once

#include <QString>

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
