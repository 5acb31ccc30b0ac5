// labelimport-settings: edits the station's three connection settings and keeps the ERP
// password in the platform's credential store; with --machine, the machine-wide settings.
#include "CommandLine.h"
#include "EditorMessages.h"
#include "ProcessEnd.h"
#include "MachineRight.h"
#include "SettingsEditor.h"
#include "TrialCommand.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    const QCommandLineOption machine(
        QStringLiteral("machine"),
        QStringLiteral("Edits the machine-wide settings, read beneath every user's own; needs "
                       "root (an administrator on Windows)."));
    const ProgramInfo program{
        QStringLiteral("labelimport-settings"),
        QStringLiteral("Edits the three connection settings of the labelimport station and keeps "
                       "the ERP password in the desktop's credential store."),
        {machine}};
    if (const std::optional<int> status = RunTrialCommand(argc, argv))
        return EndProcess(*status);
    const CommandLine commandLine = ReadCommandLine(argc, argv, program);
    if (commandLine.exitStatus)
        return *commandLine.exitStatus;
    const bool machineWide = commandLine.isSet(machine.names().constFirst());
    if (machineWide) {
        const QString missing = MissingMachineRight(ConnectionSettings::defaultMachinePath());
        if (!missing.isEmpty()) {
            PrintLine(stderr, program.name + QStringLiteral(": ") + missing + u'\n');
            return 1;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("labelimport-settings"));
    MessageBoxMessages messages;
    int status;
    {
        SettingsEditor editor(machineWide ? ConnectionSettings::machineWide()
                                          : ConnectionSettings(),
                              CredentialStore(), messages);
        editor.show();
        status = QApplication::exec();
    }
    return EndProcess(status);
}
