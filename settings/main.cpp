// labelimport-settings: edits the station's three connection settings and keeps the ERP
// password in the platform's credential store.
#include "CloseWhenShown.h"
#include "CommandLine.h"
#include "EditorMessages.h"
#include "ProcessEnd.h"
#include "SettingsEditor.h"
#include "TrialCommand.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    const ProgramInfo program{
        QStringLiteral("labelimport-settings"),
        QStringLiteral("Edits the three connection settings of the labelimport station and keeps "
                       "the ERP password in the desktop's credential store.")};
    if (const std::optional<int> status = RunTrialCommand(argc, argv))
        return EndProcess(*status);
    if (const std::optional<int> status = ReadCommandLine(argc, argv, program))
        return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("labelimport-settings"));
    MessageBoxMessages messages;
    int status;
    {
        SettingsEditor editor(ConnectionSettings(), CredentialStore(), messages);
        editor.show();
        CloseWhenShownForTests(editor);
        status = QApplication::exec();
    }
    return EndProcess(status);
}
