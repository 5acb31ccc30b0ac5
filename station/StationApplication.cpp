/*
 * Names the application after its executable and keeps exceptions thrown during event dispatch out
 * of Qt's event loop.
 */
#include "StationApplication.h"

#include "Messages.h"

#include <algorithm>

StationApplication::StationApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(ApplicationTitle(applicationFilePath()));
}

bool StationApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (m_failures)
            m_failures->handleCurrentException();
        // The receiver did not finish, so the event is reported as not handled.
        return false;
    }
}

QString ApplicationTitle(const QString& executablePath)
{
    // Without any separator both searches give -1, and mid(0) keeps the whole string.
    const qsizetype slash =
        std::max(executablePath.lastIndexOf(u'/'), executablePath.lastIndexOf(u'\\'));
    const QString fileName = executablePath.mid(slash + 1);
    return fileName.section(u'.', 0, 0);
}
