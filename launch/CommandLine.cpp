#include "CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace {

void Print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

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
    const QStringList entries = platform.split(u';', Qt::SkipEmptyParts);
    return std::all_of(entries.begin(), entries.end(), [](const QString& entry) {
        const QString plugin = entry.section(u':', 0, 0).trimmed();
        return plugin == u"xcb" || plugin.startsWith(u"wayland");
    });
}

} // namespace

QString ProgramVersion()
{
    return QStringLiteral(LABELIMPORT_VERSION);
}

QString MissingDisplay(const QString& platform, const QString& display,
                       const QString& waylandDisplay)
{
    if (!NeedsDisplayServer(platform) || !display.isEmpty() || !waylandDisplay.isEmpty())
        return {};
    return QStringLiteral("no display: neither DISPLAY nor WAYLAND_DISPLAY is set; start it "
                          "from a desktop session");
}

std::optional<int> ReadCommandLine(int argc, char** argv, const ProgramInfo& program)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(program.description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and exits."));
    parser.addOption(help);
    parser.addOption(version);

    const QString usage = Usage(parser, program.name);
    if (!parser.parse(Arguments(argc, argv))) {
        Print(stderr, program.name + QStringLiteral(": ") + parser.errorText() +
                          QStringLiteral("\n\n") + usage);
        return 2;
    }
    if (parser.isSet(help)) {
        Print(stdout, usage);
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, program.name + u' ' + ProgramVersion() + u'\n');
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        Print(stderr, program.name + QStringLiteral(": unexpected argument '") +
                          parser.positionalArguments().constFirst() + QStringLiteral("'\n\n") +
                          usage);
        return 2;
    }
#ifdef Q_OS_LINUX
    const QString missing =
        MissingDisplay(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                       qEnvironmentVariable("WAYLAND_DISPLAY"));
    if (!missing.isEmpty()) {
        Print(stderr, program.name + QStringLiteral(": ") + missing + u'\n');
        return 1;
    }
#endif
    return std::nullopt;
}
