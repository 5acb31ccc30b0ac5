/*
 * Reads a program's command line before any application object exists, and prints text in a form
 * the output can show. ReadCommandLine sets Qt's own options aside, parses the rest, and then
 * settles help, version, usage errors and a missing display in that order. Each of those outcomes
 * sets an exit status: 0 for help and version, 2 for wrong usage, 1 for no display. Otherwise the
 * options given are returned as values.
 */
#include "CommandLine.h"

#include <QCommandLineParser>
#include <algorithm>

#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#endif

namespace {

// Qt's own options (QGuiApplication, QApplication and the X11 platform's), without their
// leading "-", and whether each takes a value.
struct QtOption
{
    const char* name;
    bool takesValue;
};
// The flag decides whether the following argument is skipped too: a wrong true would swallow one
// of the program's own arguments, a wrong false would leave the value behind as an unexpected
// argument.
constexpr QtOption QtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qmljsdebugger", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"name", true},
    {"dialogs", true},
    {"nograb", false},
    {"dograb", false},
    {"visual", true},
    {"ncols", true},
    {"cmap", false},
    {"fn", true},
    {"font", true},
    {"bg", true},
    {"fg", true},
    {"btn", true},
    {"im", true},
    {"inputstyle", true},
    {"sync", false},
    {"icon", true},
    {"testability", false},
};

QStringList Arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Without an application object the parser cannot know the executable's name and writes a
// placeholder in its place.
QString Usage(const QCommandLineParser& parser, const QString& name)
{
    QString text = parser.helpText();
    text.replace(QStringLiteral("<executable_name>"), name);
    return text;
}

bool NeedsDisplayServer(const QString& platform)
{
    // Qt takes a list of platforms to try, separated by ";", each with optional parameters after
    // ":". One entry that works without a display is enough for false, as in "xcb;offscreen". An
    // empty list gives true, so an unset platform counts as needing a display.
    const QStringList entries = platform.split(u';', Qt::SkipEmptyParts);
    return std::all_of(entries.begin(), entries.end(), [](const QString& entry) {
        const QString plugin = entry.section(u':', 0, 0).trimmed();
        return plugin == u"xcb" || plugin.startsWith(u"wayland");
    });
}

} // namespace

namespace {

// Windows: writes `text` as wide text when `stream` is a console, which shows it whatever
// its code page; false when it is no console (a pipe, a file).
bool printToConsole(std::FILE* stream, const QString& text)
{
#ifdef Q_OS_WIN
    // WriteConsoleW bypasses the stream's buffer, so text already waiting there must go out first
    // to keep the order.
    std::fflush(stream);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for a pipe or a file, which sends the caller to its byte output.
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return false;
    for (qsizetype at = 0; at < text.size();) {
        DWORD written = 0;
        // Written in pieces of at most 8192 UTF-16 units: 20000 units go out as 8192, 8192 and
        // 3616 if each call writes all it is given.
        const DWORD count = static_cast<DWORD>(qMin<qsizetype>(text.size() - at, 8192));
        // A failed or empty write still returns true: the stream is a console, and part of the
        // text may already be on it, so the caller must not print it all again as bytes.
        if (!WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(text.utf16()) + at, count,
                           &written, nullptr) ||
            written == 0)
            return true;
        at += written;
    }
    return true;
#else
    Q_UNUSED(stream);
    Q_UNUSED(text);
    return false;
#endif
}

void printBytes(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void PrintLine(std::FILE* stream, const QString& text)
{
    // Away from a console the text goes out in the local encoding; PrintUtf8 differs only in
    // writing UTF-8 there.
    if (!printToConsole(stream, text))
        printBytes(stream, text.toLocal8Bit());
}

void PrintUtf8(std::FILE* stream, const QString& text)
{
    if (!printToConsole(stream, text))
        printBytes(stream, text.toUtf8());
}

QString ProgramVersion()
{
    return QStringLiteral(LABELIMPORT_VERSION);
}

// Writes `takesValue` only on a match, so callers set it beforehand; it may be null.
bool IsQtOption(const QString& argument, bool* takesValue)
{
    if (!argument.startsWith(u'-') || argument == u"--" || argument == u"-")
        return false;
    QStringView name = QStringView(argument).mid(argument.startsWith(u"--") ? 2 : 1);
    // A value joined with "=" leaves nothing to skip: "--style=fusion" reports false, while
    // "-style" reports true and its value is the next argument.
    const bool joined = name.contains(u'=');
    name = name.left(name.indexOf(u'=') < 0 ? name.size() : name.indexOf(u'='));
    for (const QtOption& option : QtOptions) {
        if (name == QLatin1String(option.name)) {
            if (takesValue)
                *takesValue = option.takesValue && !joined;
            return true;
        }
    }
    return false;
}

QString MissingDisplay(const QString& platform, const QString& display,
                       const QString& waylandDisplay)
{
    if (!NeedsDisplayServer(platform) || !display.isEmpty() || !waylandDisplay.isEmpty())
        return {};
    return QStringLiteral("no display: neither DISPLAY nor WAYLAND_DISPLAY is set; start it "
                          "from a desktop session");
}

CommandLine ReadCommandLine(int argc, char** argv, const ProgramInfo& program)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(program.description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and exits."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOptions(program.options);

    // Qt's own options stay for the application object; the parser sees the rest.
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const QStringList all = Arguments(argc, argv);
    QStringList own;
    for (int i = 0; i < all.size(); ++i) {
        bool takesValue = false;
        // The first argument is the program's own name, which the parser expects to find there, so
        // it is kept whatever it looks like.
        if (i == 0 || !IsQtOption(all.at(i), &takesValue)) {
            own << all.at(i);
            continue;
        }
        // The value is skipped along with its option. A -platform value replaces the one from the
        // environment for the display check below.
        if (takesValue && i + 1 < all.size()) {
            if (all.at(i).endsWith(QLatin1String("platform")))
                platform = all.at(i + 1);
            ++i;
        }
    }

    CommandLine result;
    const QString usage = Usage(parser, program.name);
    // Comes before help and version, so an unknown option beside --help still ends with status 2.
    if (!parser.parse(own)) {
        PrintLine(stderr, program.name + QStringLiteral(": ") + parser.errorText() +
                              QStringLiteral("\n\n") + usage);
        result.exitStatus = 2;
        return result;
    }
    if (parser.isSet(help)) {
        PrintLine(stdout, usage);
        result.exitStatus = 0;
        return result;
    }
    if (parser.isSet(version)) {
        PrintLine(stdout, program.name + u' ' + ProgramVersion() + u'\n');
        result.exitStatus = 0;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        PrintLine(stderr, program.name + QStringLiteral(": unexpected argument '") +
                              parser.positionalArguments().constFirst() + QStringLiteral("'\n\n") +
                              usage);
        result.exitStatus = 2;
        return result;
    }
    for (const QCommandLineOption& option : program.options) {
        const QString name = option.names().constFirst();
        // Values are stored under the option's first name. A flag gets an empty list, its key
        // alone showing that it was given.
        if (parser.isSet(name))
            result.values.insert(name, option.valueName().isEmpty() ? QStringList()
                                                                    : parser.values(name));
    }
    const bool windowless =
        std::any_of(program.windowless.begin(), program.windowless.end(),
                    [&result](const QString& name) { return result.isSet(name); });
#ifdef Q_OS_LINUX
    const QString missing = MissingDisplay(platform, qEnvironmentVariable("DISPLAY"),
                                           qEnvironmentVariable("WAYLAND_DISPLAY"));
    // Checked last, so help, version and usage errors work without a display, as do the options
    // listed as windowless. The values are cleared so that a refused start hands back none.
    if (!windowless && !missing.isEmpty()) {
        PrintLine(stderr, program.name + QStringLiteral(": ") + missing + u'\n');
        result.values.clear();
        result.exitStatus = 1;
        return result;
    }
#else
    Q_UNUSED(platform);
    Q_UNUSED(windowless);
#endif
    return result;
}
