// labelimport-settings: edits the station's three connection settings and keeps the ERP
// password in the platform's credential store; with --machine, the machine-wide settings.
#include "CommandLine.h"
#include "EditorMessages.h"
#include "MachineRight.h"
#include "ProcessEnd.h"
#include "SettingsEditor.h"
#include "TrialCommand.h"

#include <QApplication>

// Settles the mode before any window exists: a trial first, then the ordinary command line, then
// the right to edit the machine-wide file. Each of these can end the program with a status of its
// own; only what is left opens the editor.
int main(int argc, char* argv[])
{
    const QCommandLineOption machine(
        QStringLiteral("machine"),
        QStringLiteral("Edits the machine-wide settings, read beneath every user's own; needs "
                       "root (an administrator on Windows)."));
    // Read by RunTrialCommand; listed here for the usage.
    const QCommandLineOption trial(QStringLiteral("trial"),
                                   QStringLiteral("Prints what importing LOT would do, writing "
                                                  "nothing; needs no display."),
                                   QStringLiteral("LOT"));
    const QCommandLineOption quantity(
        QStringLiteral("quantity"),
        QStringLiteral(
            "With --trial: the quantity typed for the lot; without it, the order's own."),
        QStringLiteral("N"));
    const ProgramInfo program{
        QStringLiteral("labelimport-settings"),
        QStringLiteral("Edits the three connection settings of the labelimport station and keeps "
                       "the ERP password in the desktop's credential store."),
        {machine, trial, quantity},
        {trial.names().constFirst(), quantity.names().constFirst()}};
    // Must come before the QApplication below, because a trial creates a QCoreApplication and a
    // process can have only one application object at a time.
    if (const std::optional<int> status = RunTrialCommand(argc, argv))
        return EndProcess(*status);
    const CommandLine commandLine = ReadCommandLine(argc, argv, program);
    if (commandLine.exitStatus)
        return *commandLine.exitStatus;
    // A command line with --trial has already ended above, so --quantity at this point stands
    // without it.
    if (commandLine.isSet(quantity.names().constFirst())) {
        PrintLine(stderr, program.name + QStringLiteral(": --quantity goes with --trial\n"));
        return 2;
    }
    const bool machineWide = commandLine.isSet(machine.names().constFirst());
    if (machineWide) {
        // Asked before the editor opens, so that a user without the right is told on standard
        // error instead of failing at the first save.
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
        // The inner block destroys the editor before EndProcess() is called, while the application
        // object and the messages it refers to still exist.
        SettingsEditor editor(machineWide ? ConnectionSettings::machineWide()
                                          : ConnectionSettings(),
                              CredentialStore(), messages);
        editor.show();
        status = QApplication::exec();
    }
    return EndProcess(status);
}
