#pragma once

#include "Failure.h"

#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <optional>

/// A settings file that cannot be used: it exists but cannot be read, is no regular file, is
/// too large, is not text, or holds a value that is too long. The message names the file (or
/// the key) and the reason, in the station's language.
class SettingsFailure : public Failure
{
public:
    using Failure::Failure;
};

/// The largest settings file read, and the longest value taken from one. A file or a value
/// beyond them is refused, so that a wrong file costs the reader neither time nor memory.
inline constexpr qint64 MaxSettingsFileBytes = 1024 * 1024;
inline constexpr qint64 MaxSettingValueBytes = 64 * 1024;

/// One INI file of the station's settings, read once at construction.
///
/// Reading never blocks and never allocates beyond MaxSettingsFileBytes: the file's type is
/// looked at before it is opened, so a folder, a FIFO or a device is refused unopened. A file
/// that does not exist (nor the folders on its way) reads as empty, without a problem. A file
/// that exists but cannot be used keeps no values and reports why (problem()):
///   - it cannot be read (no permission, a folder on its way that may not be searched...);
///   - it is a folder, or not a regular file (a FIFO, a device), or a link to nothing;
///   - it is larger than MaxSettingsFileBytes;
///   - it is not text: not UTF-8 (a UTF-8 or UTF-16 byte-order mark is honoured), or it holds
///     a NUL byte;
///   - a value is longer than MaxSettingValueBytes in UTF-8; this one names the key.
///
/// Keys are read from the general section ("[General]", or before any section). A value may
/// be written with or without double quotes; an unquoted value is taken whole, ";" and ","
/// included (a generic INI reader would cut it at its first ";" or split it at ","). Inside
/// quotes, \" \\ \n \r \t stand for their characters.
class SettingsFile
{
public:
    /// Reads `path`; `what` names the file in messages ("使用者設定檔", "全機設定檔").
    SettingsFile(QString path, QString what);

    const QString& path() const { return m_path; }
    const QString& what() const { return m_what; }
    /// Why the file cannot be used, naming it; empty when it can (or does not exist).
    const QString& problem() const { return m_problem; }

    /// The value of `key` in the general section; nothing when the key is absent or the file
    /// has a problem. An empty value (blanks or "" only) is an absent key.
    std::optional<QString> value(const QString& key) const;

    /// Writes `key` (quoted, so that any reader takes it whole) and keeps every other line,
    /// creating the file and its folders when missing, and gives the file `permissions` where
    /// the platform has such permissions. Throws SettingsFailure when the file has a problem
    /// (it is never overwritten then) and Failure when it cannot be written.
    void write(const QString& key, const QString& value, QFileDevice::Permissions permissions);
    /// Removes every line of `key` from the general section, as write() keeps the rest; a
    /// file that does not hold the key is left untouched (and not created).
    void remove(const QString& key, QFileDevice::Permissions permissions);

private:
    void save(const QStringList& lines, QFileDevice::Permissions permissions);
    QString load();
    QString refused(const QString& reason) const;

    QString m_path;
    QString m_what;
    QString m_problem;
    QStringList m_lines;
};
