#include "Clock.h"
#include "CommandLine.h"
#include "ConnectionSettings.h"
#include "Messages.h"
#include "ProcessEnd.h"
#include "StationApplication.h"
#include "Unit1.h"

#include <memory>

// Start-up: the command line (--help, --version, no display; Qt's own options are left to the
// application object) before anything of the GUI; then the application object with its
// failure handler in place, then Form1, which reads the connection settings and connects to
// nothing; the event loop runs until Form1 closes, and that ends the process, at once even
// while a connection that was given up still hangs in its driver.
int main(int argc, char** argv)
{
    const ProgramInfo program{
        QStringLiteral("labelimport"),
        QStringLiteral("Lot-label import station: looks up a lot's manufacturing order in the ERP "
                       "database and queues the lot's labels in the label system. Its settings "
                       "are in labelimport.ini in the user's configuration folder, over the "
                       "machine-wide labelimport.ini.")};
    if (const std::optional<int> status = ReadCommandLine(argc, argv, program).exitStatus)
        return *status;

    StationApplication application(argc, argv);
    MessageBoxDialogs dialogs;
    FailureHandler failures(dialogs);
    application.setFailureHandler(&failures);

    SystemClock clock;
    std::unique_ptr<ConnectionSettings> settings;
    std::unique_ptr<TForm1> Form1;
    try {
        settings = std::make_unique<ConnectionSettings>();
        Form1 = std::make_unique<TForm1>(*settings, clock, dialogs, failures);
    } catch (...) {
        failures.handleCurrentException();
        return 1;
    }
    Form1->show();
    const int status = application.exec();
    Form1.reset();
    return EndProcess(status);
}
