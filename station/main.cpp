#include "Clock.h"
#include "ConnectionSettings.h"
#include "Messages.h"
#include "StationApplication.h"
#include "Unit1.h"

#include <memory>

// Start-up: the application object with its failure handler in place, then Form1, which
// reads the connection settings and connects to nothing; the event loop runs until Form1
// closes, and that ends the process.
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
    return application.exec();
}
