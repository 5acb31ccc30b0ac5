#include "Clock.h"
#include "ConnectionSettings.h"
#include "ConnectionThread.h"
#include "Messages.h"
#include "StationApplication.h"
#include "Unit1.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

// Start-up: the application object with its failure handler in place, then Form1, which
// reads the connection settings and connects to nothing; the event loop runs until Form1
// closes, and that ends the process, at once even while a connection that was given up still
// hangs in its driver.
int main(int argc, char** argv)
{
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
    if (ConnectionThread::abandonedStillRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
