#pragma once

#include <QString>
#include <exception>

/// A failure that ends the running command. It carries the message to show the clerk,
/// exactly as it is to be shown (the application-level handler adds the closing ".").
class Failure : public std::exception
{
public:
    explicit Failure(QString message);

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8;
};

/// The text of the failure message that shows `message`: a "." is appended when the last
/// character's code is above 46 (the code of ".").
QString FailureMessageText(const QString& message);

/// A text that is not an integer: "'<text>' is not a valid integer value".
class ConversionFailure : public Failure
{
public:
    explicit ConversionFailure(const QString& text);
};

/// A text that is not a date: "'<text>' is not a valid date".
class DateFailure : public Failure
{
public:
    explicit DateFailure(const QString& text);
};
