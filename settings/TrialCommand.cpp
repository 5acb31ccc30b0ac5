/*
 * Runs a trial import from the command line and turns its outcome into printed text and an exit
 * status. The arguments are first scanned by hand, so that a start without a trial returns before
 * any Qt application object exists and the caller can create its own.
 */
#include "TrialCommand.h"

#include "Clock.h"
#include "CommandLine.h"
#include "ConnectionSettings.h"
#include "CredentialStore.h"
#include "Trial.h"
#include "TrialReport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {

const char* const Program = "labelimport-settings";

bool asksForTrial(int argc, char** argv)
{
    // Starts after the program name. "--trial" and "--trial=LOT" match, but "--trials" does not.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--trial" || argument.startsWith("--trial="))
            return true;
    }
    return false;
}

} // namespace

std::optional<int> RunTrialCommand(int argc, char** argv)
{
    if (!asksForTrial(argc, argv))
        return std::nullopt;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(Program));

    QCommandLineParser parser;
    const QCommandLineOption trial(QStringLiteral("trial"),
                                   QStringLiteral("Shows what importing LOT would do, writing "
                                                  "nothing."),
                                   QStringLiteral("LOT"));
    const QCommandLineOption quantity(QStringLiteral("quantity"),
                                      QStringLiteral("The quantity typed for the lot; without "
                                                     "it, the order's own."),
                                      QStringLiteral("N"));
    parser.addOption(trial);
    parser.addOption(quantity);
    // The parser reports no error for a stray argument, so it is checked separately. In "--trial
    // A1 B2" the lot is "A1", and "B2" is named in the message.
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString error = parser.errorText().isEmpty()
                                  ? QStringLiteral("unexpected argument '%1'")
                                        .arg(parser.positionalArguments().value(0))
                                  : parser.errorText();
        PrintUtf8(stderr, QStringLiteral("%1: %2\nusage: %1 --trial LOT [--quantity N]\n")
                              .arg(QString::fromLatin1(Program), error));
        return 2;
    }

    const ConnectionSettings saved;
    const CredentialStore store;
    // The callback keeps its own copy of the store and reads the password only when it is called.
    const TrialSettings settings = TrialSettings::from(
        saved, [store]() { return store.read(CredentialStore::ErpPasswordKey); });
    const SystemClock clock;
    // A missing --quantity arrives as empty text, the same as an empty quantity box in the editor.
    const TrialOutcome outcome =
        RunTrial({parser.value(trial), parser.value(quantity)}, settings, clock);
    PrintUtf8(stdout, TrialReport(outcome) + QLatin1Char('\n'));
    return outcome.exitStatus();
}
