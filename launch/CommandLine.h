#pragma once

#include <QCommandLineOption>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

/// How a program presents itself on its command line.
struct ProgramInfo
{
    QString name;        ///< the executable's name, e.g. "labelimport"
    QString description; ///< one paragraph for --help
    /// The program's own options beside --help and --version, shown in the usage. A program
    /// adds one here and finds it in CommandLine::values under its first name.
    QList<QCommandLineOption> options = {};
    /// The first names of those options with which the program opens no window: when one of
    /// them is given, no display is needed.
    QStringList windowless = {};
};

/// What ReadCommandLine found.
struct CommandLine
{
    /// Set when the program ends here, with this exit status.
    std::optional<int> exitStatus;
    /// The program's own options that were given, under their first names: the values of an
    /// option that takes one, an empty list for a flag.
    QHash<QString, QStringList> values;

    bool isSet(const QString& option) const { return values.contains(option); }
    /// The last value given to `option`, or empty.
    QString value(const QString& option) const
    {
        const QStringList given = values.value(option);
        return given.isEmpty() ? QString() : given.constLast();
    }
};

/// The version of both programs: the project's version, e.g. "1.0".
QString ProgramVersion();

/// The options that Qt's application object takes itself ("-platform", "-style",
/// "-reverse", "-qwindowgeometry", ...; also written with "--", and "-style=fusion"), and
/// whether each takes a value.
bool IsQtOption(const QString& argument, bool* takesValue = nullptr);

/// Reads the program's command line. Call it first in main, before the application object
/// exists, and hand the same argc and argv to the application object afterwards: it needs no
/// display, constructs nothing of Qt's GUI and changes nothing in argv.
///
/// Qt's own options (IsQtOption) and their values are left to the application object, as in
/// any Qt program; a "-platform" given there counts for the display check as QT_QPA_PLATFORM
/// does. Of the rest, it ends the program (exitStatus):
///   0  after --help (the usage) or --version ("<name> <version>"), printed to stdout;
///   2  after an unknown option, a value given to a flag, a missing value or any other
///      argument: the error and the usage go to stderr;
///   1  when no display can be reached (MissingDisplay), said in one line on stderr; not
///      checked when a ProgramInfo::windowless option is given.
/// Otherwise it hands back the program's own options (ProgramInfo::options) that were given.
CommandLine ReadCommandLine(int argc, char** argv, const ProgramInfo& program);

/// Why no window can be opened on Linux under these values of the platform (the "-platform"
/// option, else QT_QPA_PLATFORM), DISPLAY and WAYLAND_DISPLAY, or an empty text when one can.
/// A window needs a display server when the platform is unset (xcb, the default) or when
/// every entry of its ";"-separated list is xcb or a wayland plugin; then DISPLAY or
/// WAYLAND_DISPLAY must be set. Platforms such as offscreen, minimal, eglfs or vnc need
/// neither.
QString MissingDisplay(const QString& platform, const QString& display,
                       const QString& waylandDisplay);

/// Writes `text` to `stream` in the local encoding and flushes it; on Windows, to a
/// console as wide text.
void PrintLine(std::FILE* stream, const QString& text);
/// Writes `text` to `stream` as UTF-8 and flushes it; on Windows, to a console as wide text
/// (a console in a legacy code page such as 950 shows UTF-8 bytes garbled).
void PrintUtf8(std::FILE* stream, const QString& text);
