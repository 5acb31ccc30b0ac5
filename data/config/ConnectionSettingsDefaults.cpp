/*
 * Works out paths from environment variables, with a fixed fallback for each, and picks a fixed
 * text for each key. The path and registry functions are the default arguments of the
 * ConnectionSettings constructor and machineWide(), while defaultValue() is what lookup() ends
 * with. Nothing is cached or created, so a path may name a file that does not exist.
 */
#include "ConnectionSettings.h"

#include <QDir>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#endif

// Where the settings live on each platform, and what a key holds when no layer gives it.

namespace {

const QString Folder = QStringLiteral("labelimport");
const QString FileName = QStringLiteral("labelimport.ini");

#ifdef Q_OS_UNIX
// Whether something stands at `path`, whatever it is (a folder on the way that may not be
// searched counts: the reader then reports it).
bool present(const QString& path)
{
    struct stat status = {};
    // lstat() does not follow links, so a link whose target is gone counts as present.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ||
           (errno != ENOENT && errno != ENOTDIR);
}
#endif

} // namespace

QString ConnectionSettings::defaultPath()
{
#ifdef Q_OS_WIN
    QString folder = qEnvironmentVariable("APPDATA");
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/AppData/Roaming");
#else
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable gives an empty text, which is not absolute either, so one test covers both
    // unset and relative values.
    if (!QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
#endif
    return QDir::cleanPath(QDir::fromNativeSeparators(folder)) + u'/' + Folder + u'/' + FileName;
}

QString ConnectionSettings::defaultMachinePath()
{
#ifdef Q_OS_WIN
    const QString data = qEnvironmentVariable("PROGRAMDATA", QStringLiteral("C:\\ProgramData"));
    return QDir::fromNativeSeparators(data) + u'/' + Folder + u'/' + FileName;
#else
    QStringList folders;
    // Splitting an unset variable yields one empty entry, which the test drops; the list is then
    // empty and /etc/xdg steps in.
    for (const QString& folder : qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':')) {
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    }
    if (folders.isEmpty())
        folders << QStringLiteral("/etc/xdg");
    for (const QString& folder : std::as_const(folders)) {
        const QString path = folder + u'/' + Folder + u'/' + FileName;
        if (present(path))
            return path;
    }
    // Reached when no folder has the file: for "/a:/b" the answer is the path under /a.
    return folders.constFirst() + u'/' + Folder + u'/' + FileName;
#endif
}

QString ConnectionSettings::defaultMachineRegistry()
{
#ifdef Q_OS_WIN
    return QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\labelimport");
#else
    return {};
#endif
}

QString ConnectionSettings::defaultValue(const QString& key)
{
    if (key == PrintQueueKey)
        return QStringLiteral("DSN=Label-Acess");
    if (key == ProductMasterKey)
        return QStringLiteral("DSN=MAIN-Acess");
    // The empty Server is the gap that withErpServer() fills. A host or a DSN written here would
    // leave ErpServer without effect.
    if (key == ErpKey) {
#ifdef Q_OS_WIN
        return QStringLiteral("Driver={SQL Server};Server=;Database=A01;UID=sa1");
#else
        return QStringLiteral("Driver={FreeTDS};Server=;Database=A01;UID=sa1;TDS_Version=7.4;"
                              "Encryption=require");
#endif
    }
    return {};
}
