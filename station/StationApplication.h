#pragma once

#include <QApplication>
#include <QString>

class FailureHandler;

/// The application object of the station. Its title (the application name) is the
/// executable's file name cut before its first ".", so "labelimport" on every platform.
/// As a last line of defence it catches any exception that escapes an event handler and
/// hands it to the failure handler, so that no exception ever unwinds through the event loop.
class StationApplication : public QApplication
{
public:
    StationApplication(int& argc, char** argv);

    /// The application-level handler that receives failures escaping event dispatch; not
    /// owned. Without one, such failures are swallowed.
    void setFailureHandler(FailureHandler* handler) { m_failures = handler; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    FailureHandler* m_failures = nullptr;
};

/// The application's title for an executable path: the file name without its folder, cut
/// before its first "." ("/usr/bin/labelimport" and "C:\\x\\labelimport.exe" both give
/// "labelimport").
QString ApplicationTitle(const QString& executablePath);
