/*
 * Composes failure messages and keeps a UTF-8 copy of each, so that what() can hand out a pointer
 * that lives as long as the exception.
 */
#include "Failure.h"

Failure::Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

const char* Failure::what() const noexcept
{
    return m_utf8.constData();
}

ConversionFailure::ConversionFailure(const QString& text)
    : Failure(QStringLiteral("'%1' is not a valid integer value").arg(text))
{
}

DateFailure::DateFailure(const QString& text)
    : Failure(QStringLiteral("'%1' is not a valid date").arg(text))
{
}

QString FailureMessageText(const QString& message)
{
    // The empty test comes first because back() needs a character.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}
