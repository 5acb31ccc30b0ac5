/*
 * Rethrows the exception being handled to sort it by type, takes a text from it and shows that as
 * the failure message.
 */
#include "FailureHandler.h"

#include "Failure.h"
#include "MessageDialogs.h"

#include <exception>

FailureHandler::FailureHandler(MessageDialogs& dialogs) : m_dialogs(dialogs) {}

void FailureHandler::handleCurrentException() noexcept
{
    QString message;
    try {
        // With no exception being handled, this bare throw would end the process through
        // std::terminate.
        throw;
    } catch (const Failure& failure) {
        message = failure.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown exception");
    }
    try {
        m_dialogs.showFailure(failureText(message));
    } catch (...) {
        // Nothing is left to tell the clerk with; the event loop goes on regardless.
    }
}

QString FailureHandler::failureText(const QString& message)
{
    // "Disk full" ends in code 108 and gains a "."; "Stop!" ends in code 33 and stays as it is.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}
