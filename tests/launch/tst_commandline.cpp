/*
 * Checks how the two programs answer their command line and a missing display. MissingDisplay is
 * called directly, while the other tests start the built executables, whose paths come in as
 * macros, and judge them by exit code and output. Each _data slot fills the table its twin runs
 * through. In the tables of the started programs an exit code of -1 means that the program must
 * still be running after 1.5 seconds, after which it is killed; any other program must end by
 * itself within a minute.
 */
#include "CommandLine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

// The programs run as they are built, each in a process of its own, with the display variables
// of the row and nothing of the caller's display.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void missingDisplay_data();
    void missingDisplay();
    void programs_data();
    void programs();
    void machineRight_data();
    void machineRight();
};

void TestCommandLine::missingDisplay_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<bool>("missing");

    // A null string stands for a variable that is not set.
    const QString unset;
    QTest::newRow("default platform without display") << unset << unset << unset << true;
    QTest::newRow("default platform on X") << unset << ":0" << unset << false;
    QTest::newRow("default platform on Wayland") << unset << unset << "wayland-0" << false;
    // Whatever follows the colon is an option of the platform: this is still xcb and still needs a
    // display.
    QTest::newRow("xcb with options without display") << "xcb:nomitshm" << unset << unset << true;
    QTest::newRow("wayland-egl without display") << "wayland-egl" << unset << unset << true;
    // A list counts as missing a display only if none of its entries can do without one. Here both
    // need one; two rows down, offscreen at the end is enough.
    QTest::newRow("fallback list of display servers") << "wayland;xcb" << unset << unset << true;
    QTest::newRow("offscreen") << "offscreen" << unset << unset << false;
    QTest::newRow("fallback list ending offscreen") << "xcb;offscreen" << unset << unset << false;
    QTest::newRow("vnc with options") << "vnc:size=800x600" << unset << unset << false;
}

void TestCommandLine::missingDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(bool, missing);
    // MissingDisplay gives a text, empty when nothing is missing. Only that is compared here; the
    // line the user sees is matched in programs().
    QCOMPARE(!MissingDisplay(platform, display, waylandDisplay).isEmpty(), missing);
}

void TestCommandLine::programs_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; empty: unset
    QTest::addColumn<int>("exitCode");     // -1: still running after a while, its window open
    QTest::addColumn<QString>("out");      // patterns that must match all of stdout / stderr
    QTest::addColumn<QString>("err");
    const QString unset; // QT_QPA_PLATFORM unset, or no output

    struct Program
    {
        QString name;
        QString executable;
    };
    const Program programs[] = {
        {"labelimport", STATION_EXECUTABLE},
        {"labelimport-settings", SETTINGS_EXECUTABLE},
    };
    const QString version = QStringLiteral(EXPECTED_VERSION);
    for (const Program& p : programs) {
        // The name and the version go into patterns, so their special characters are escaped; a
        // bare dot in the version would match any character.
        const QString name = QRegularExpression::escape(p.name);
        // Since a dot does not match a line end, each (.*\n)* takes whole lines. The text must
        // begin with the usage line, hold a line for -v, --version somewhere below it, and end
        // with a line end.
        const QString usage =
            "Usage: " + name + R"( \[options\]\n(.*\n)*  -v, --version .*\n(.*\n)*)";
        // Starts a row and fills its first column. The caller streams the other five in order:
        // arguments, platform, exit code, pattern for stdout, pattern for stderr.
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(p.name + ": " + what)) << p.executable;
        };
        row("--version without display") << QStringList{"--version"} << unset << 0
                                         << name + " " + QRegularExpression::escape(version) + "\n"
                                         << unset;
        row("-v") << QStringList{"-v"} << unset << 0 << name + " [0-9.]+\n" << unset;
        row("--help without display") << QStringList{"--help"} << unset << 0 << usage << unset;
        // The extra argument alone would end in status 2, and xcb without a display in status 1.
        // Status 0 shows that help is answered before either is looked at.
        row("-h beside another argument")
            << QStringList{"-h", "extra"} << "xcb" << 0 << usage << unset;
        // "fusion" is the value of -style and must not be taken for a stray argument, and Qt's
        // options may stand on both sides of --version.
        row("--version beside Qt's options, without display")
            << QStringList{"-style", "fusion", "--version", "-reverse"} << unset << 0
            << name + " [0-9.]+\n"
            << unset;
        // Wrong usage gives status 2, with the reason, a blank line and the usage on stderr, and
        // nothing on stdout.
        row("unknown option") << QStringList{"--bogus"} << "offscreen" << 2 << unset
                              << name + ": Unknown option 'bogus'.\n\n" + usage;
        row("unknown option beside Qt's own")
            << QStringList{"-platform", "offscreen", "--lot"} << unset << 2 << unset
            << name + ": Unknown option 'lot'.\n\n" + usage;
        row("value given to --version") << QStringList{"--version=2"} << unset << 2 << unset
                                        << name + ": .*'--version'.*\n\n" + usage;
        // Left out for labelimport-settings, which accepts --machine; machineRight() covers it
        // there.
        if (p.name == "labelimport")
            row("--machine is the editor's")
                << QStringList{"--machine"} << "offscreen" << 2 << unset
                << name + ": Unknown option 'machine'.\n\n" + usage;
        row("argument") << QStringList{"PA115A001"} << "offscreen" << 2 << unset
                        << name + ": unexpected argument 'PA115A001'\n\n" + usage;
#ifdef Q_OS_LINUX
        // A missing display gives status 1, apart from the 2 for wrong usage. [^\n]* holds the
        // message to a single line.
        row("no display, default platform")
            << QStringList{} << unset << 1 << unset << name + ": no display: [^\n]*\n";
        row("no display, xcb") << QStringList{} << "xcb" << 1 << unset
                               << name + ": no display: [^\n]*\n";
        // The option must win over the variable: with offscreen from the environment the window
        // would open.
        row("no display, -platform xcb over offscreen")
            << QStringList{"-platform", "xcb"} << "offscreen" << 1 << unset
            << name + ": no display: [^\n]*\n";
#endif
        // Qt's own options reach the application object: the window opens and stays open.
        row("offscreen, left open") << QStringList{} << "offscreen" << -1 << unset << unset;
        row("-platform offscreen without display")
            << QStringList{"-platform", "offscreen"} << unset << -1 << unset << unset;
        row("-style fusion") << QStringList{"-style", "fusion"} << "offscreen" << -1 << unset
                             << unset;
        // Covers a value joined with "=", an option without a value and a value given as the next
        // argument.
        row("-style=fusion -reverse -qwindowgeometry")
            << QStringList{"-style=fusion", "-reverse", "-qwindowgeometry", "640x480+10+10"}
            << "offscreen" << -1 << unset << unset;
        row("--qwindowtitle") << QStringList{"--qwindowtitle", "Station 3"} << "offscreen" << -1
                              << unset << unset;
    }
}

void TestCommandLine::programs()
{
    QFETCH(QString, executable);
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // Starts from the caller's environment, so that search paths and the like still apply, and
    // takes out just the three variables the rows decide on.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!platform.isEmpty())
        environment.insert("QT_QPA_PLATFORM", platform);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(executable, arguments);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    // These rows check only that the program keeps running; their output is not compared.
    if (exitCode < 0) {
        // The window stays open: the program is still running after a while.
        QVERIFY(!process.waitForFinished(1500));
        process.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed while its
        // program runs.
        process.waitForFinished();
        return;
    }
    QVERIFY(process.waitForFinished(60000));
    // Windows ends the lines of the standard streams with CR LF.
    const auto lines = [](const QByteArray& bytes) {
        return QString::fromUtf8(bytes).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    };
    const QString stdOut = lines(process.readAllStandardOutput());
    const QString stdErr = lines(process.readAllStandardError());
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // The anchored pattern must cover the whole text, so an empty pattern matches only empty
    // output: a row that leaves out or err unset demands silence on that stream.
    const auto matchesWhole = [](const QString& pattern, const QString& text) {
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern))
            .match(text)
            .hasMatch();
    };
    QVERIFY2(matchesWhole(out, stdOut), qPrintable("stdout: " + stdOut));
    QVERIFY2(matchesWhole(err, stdErr), qPrintable("stderr: " + stdErr));
}

// labelimport-settings --machine needs the right to write the machine-wide file: without it,
// one line on stderr and status 1; with it, the editor opens. The program runs as the
// unprivileged user "nobody" where the test runs as root (root may write anywhere).
void TestCommandLine::machineRight_data()
{
    QTest::addColumn<bool>("writable"); // the machine-wide file's folder
    QTest::addColumn<int>("exitCode");  // -1: still running after a while, its window open

    QTest::newRow("folder not writable: refused") << false << 1;
    QTest::newRow("folder writable: the editor opens") << true << -1;
}

void TestCommandLine::machineRight()
{
#ifndef Q_OS_LINUX
    QSKIP("Wine gives every user an administrator's token");
#else
    QFETCH(bool, writable);
    QFETCH(int, exitCode);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString xdg = dir.filePath(QStringLiteral("xdg"));
    QVERIFY(QDir().mkpath(xdg));
    // Read and enter for everyone, write for nobody; the calls below add the write rights.
    const auto all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                     QFile::ExeGroup | QFile::ExeOther;
    // QTemporaryDir makes a folder only its owner can enter. Without this the unprivileged user
    // could not reach xdg, and the writable row would fail for the wrong reason.
    QVERIFY(QFile::setPermissions(dir.path(), all | QFile::WriteOwner));
    // The refused row takes the right to write from the owner as well, since a test not run as
    // root starts the program as the folder's owner. The writable row gives it to all, since
    // "nobody" is neither owner nor group.
    QVERIFY(QFile::setPermissions(
        xdg, writable ? all | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther : all));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Puts the machine-wide settings under the temporary folder, so the row's permissions decide
    // and the machine's real file stays out of it.
    environment.insert("XDG_CONFIG_DIRS", xdg);
    QStringList command{SETTINGS_EXECUTABLE, "--machine"};
    // The supplementary groups are cleared too, or the program would keep those of root.
    if (geteuid() == 0)
        command =
            QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"} + command;
    QProcess process;
    process.setProcessEnvironment(environment);
    // start() takes the argument list by reference, so it sees the list after takeFirst() has
    // removed the program's name.
    process.start(command.takeFirst(), command);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    if (exitCode < 0) {
        QVERIFY2(!process.waitForFinished(1500), process.readAllStandardError().constData());
        process.kill();
        process.waitForFinished();
        return;
    }
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), exitCode);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    const QString path = xdg + QStringLiteral("/labelimport/labelimport.ini");
    // The whole of stderr is compared, so the refusal must be this one line, naming the file under
    // xdg that could not be written.
    QCOMPARE(err, QStringLiteral("labelimport-settings: 編輯全機設定檔 %1 需要 root 權限（例如以 "
                                 "sudo 執行）\n")
                      .arg(path));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
#endif
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
