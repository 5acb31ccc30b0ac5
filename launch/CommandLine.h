#pragma once

#include <QString>
#include <optional>

/// How a program presents itself on its command line.
struct ProgramInfo
{
    QString name;        ///< the executable's name, e.g. "labelimport"
    QString description; ///< one paragraph for --help
};

/// The version of both programs: the project's version, e.g. "1.0".
QString ProgramVersion();

/// Reads the program's command line. Call it first in main, before the application object
/// exists: it needs no display and constructs nothing of Qt's GUI.
///
/// Returns the exit status when the program ends here:
///   0  after --help (the usage) or --version ("<name> <version>"), printed to stdout;
///   2  after an unknown option, a value given to an option or any other argument: the
///      error and the usage go to stderr;
///   1  when no display can be reached (MissingDisplay), said in one line on stderr.
/// Returns nothing when the program goes on to open its window. The programs take no
/// other options; Qt's own (-platform, -style, ...) count as unknown, the platform is
/// chosen with QT_QPA_PLATFORM.
std::optional<int> ReadCommandLine(int argc, char** argv, const ProgramInfo& program);

/// Why no window can be opened on Linux under these values of QT_QPA_PLATFORM, DISPLAY and
/// WAYLAND_DISPLAY, or an empty text when one can. A window needs a display server when the
/// platform is unset (xcb, the default) or when every entry of its ";"-separated list is xcb or
/// a wayland plugin; then DISPLAY or WAYLAND_DISPLAY must be set. Platforms such as offscreen,
/// minimal, eglfs or vnc need neither.
QString MissingDisplay(const QString& platform, const QString& display,
                       const QString& waylandDisplay);
