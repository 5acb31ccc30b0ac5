// labelimport-settings: edits the station's three connection settings and keeps the ERP
// password in the platform's credential store.
#include "EditorMessages.h"
#include "SettingsEditor.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("labelimport-settings"));
    MessageBoxMessages messages;
    SettingsEditor editor(ConnectionSettings(), CredentialStore(), messages);
    editor.show();
    return QApplication::exec();
}
