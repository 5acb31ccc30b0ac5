/*
 * Shows each kind of message through one helper, showBox, which blocks until the box is closed;
 * the kinds differ only in icon and title.
 */
#include "MessageDialogs.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

// A parentless box is centred on the screen; exec() makes it application-modal.
void showBox(QMessageBox::Icon icon, const QString& title, const QString& message)
{
    QMessageBox box(icon, title, message, QMessageBox::Ok);
    // By default Qt guesses the format, and a message containing tags could be rendered as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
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
    // The text goes out unchanged, because the closing "." is settled before this call.
    showBox(QMessageBox::Critical, QCoreApplication::applicationName(), message);
}
