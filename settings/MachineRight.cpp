/*
 * Finds out whether this process may write a settings file by asking the file system, and returns
 * the obstacle as one line of text.
 */
#include "MachineRight.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shlobj.h>
#endif

QString MissingMachineRight(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
#ifdef Q_OS_WIN
    if (!IsUserAnAdmin())
        return QStringLiteral("編輯全機設定檔 %1 需要系統管理員權限，請以系統管理員身分執行")
            .arg(shown);
#endif
    QFileInfo target(path);
    // Climbs to the nearest existing ancestor. A dangling symbolic link stops the climb and is
    // then reported as not writable.
    while (!target.exists() && !target.isSymLink() && !target.isRoot() &&
           target.absolutePath() != target.absoluteFilePath())
        target = QFileInfo(target.absolutePath());
    if (target.exists() && target.isWritable())
        return {};
#ifdef Q_OS_WIN
    return QStringLiteral("無法寫入全機設定檔 %1").arg(shown);
#else
    return QStringLiteral("編輯全機設定檔 %1 需要 root 權限（例如以 sudo 執行）").arg(shown);
#endif
}
