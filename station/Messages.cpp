/*
 * Shows messages as modal boxes and turns a caught exception into one. The MessageBoxDialogs
 * methods differ in icon and title and share showBox, which returns once the clerk has closed the
 * box. FailureHandler reduces the exception being handled to a text, closes it with failureText
 * and passes it to showFailure of the dialogs it was given.
 */
#include "Messages.h"

#include "Failure.h"
#include "WholeTitle.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <exception>

namespace {

// A parentless box is centred on the screen; exec() makes it application-modal.
void showBox(QMessageBox::Icon icon, const QString& title, const QString& message)
{
    QMessageBox box(icon, title, message, QMessageBox::Ok);
    // Database or driver text holding "<b>" shows those characters; automatic detection could take
    // them for markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    KeepTitleWhole(box);
    box.exec();
}

} // namespace

void MessageBoxDialogs::showError(const QString& message)
{
    showBox(QMessageBox::Critical, QStringLiteral("Error"), message);
}

void MessageBoxDialogs::showInformation(const QString& message)
{
    showBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), message);
}

void MessageBoxDialogs::showFailure(const QString& message)
{
    showBox(QMessageBox::Critical, QCoreApplication::applicationName(), message);
}

FailureHandler::FailureHandler(MessageDialogs& dialogs) : m_dialogs(dialogs) {}

void FailureHandler::handleCurrentException() noexcept
{
    QString message;
    try {
        // Rethrown to be sorted by type; with no exception being handled, this would end the
        // process.
        throw;
    } catch (const Failure& failure) {
        message = failure.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown exception");
    }
    // Showing the box can throw too, and an exception leaving a noexcept method would end the
    // process.
    try {
        m_dialogs.showFailure(failureText(message));
    } catch (...) {
        // Nothing is left to tell the clerk with; the event loop goes on regardless.
    }
}

QString FailureHandler::failureText(const QString& message)
{
    return FailureMessageText(message);
}
