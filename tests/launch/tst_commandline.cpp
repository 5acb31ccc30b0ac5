#include "CloseWhenShown.h"
#include "CommandLine.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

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
};

void TestCommandLine::missingDisplay_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<bool>("missing");

    const QString unset;
    QTest::newRow("default platform without display") << unset << unset << unset << true;
    QTest::newRow("default platform on X") << unset << ":0" << unset << false;
    QTest::newRow("default platform on Wayland") << unset << unset << "wayland-0" << false;
    QTest::newRow("xcb with options without display") << "xcb:nomitshm" << unset << unset << true;
    QTest::newRow("wayland-egl without display") << "wayland-egl" << unset << unset << true;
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
    QCOMPARE(!MissingDisplay(platform, display, waylandDisplay).isEmpty(), missing);
}

void TestCommandLine::programs_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; empty: unset
    QTest::addColumn<bool>("closeWhenShown");
    QTest::addColumn<int>("exitCode"); // -1: still running after a while, its window open
    QTest::addColumn<QString>("out");  // patterns that must match all of stdout / stderr
    QTest::addColumn<QString>("err");
    const QString unset;                               // QT_QPA_PLATFORM unset, or no output
    const QString anything = QStringLiteral("(?s).*"); // Qt's own notes on stderr

    struct Program
    {
        QString name;
        QString executable;
        QString title;
    };
    const Program programs[] = {
        {"labelimport", STATION_EXECUTABLE, "開單人員作資料匯入確認"},
        {"labelimport-settings", SETTINGS_EXECUTABLE, "標簽資料匯入 - 連線設定"},
    };
    const QString version = QStringLiteral(EXPECTED_VERSION);
    for (const Program& p : programs) {
        const QString name = QRegularExpression::escape(p.name);
        const QString usage = "Usage: " + name + R"( \[options\]\n(.*\n)*  -v, --version .*\n)";
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(p.name + ": " + what)) << p.executable;
        };
        row("--version without display") << QStringList{"--version"} << unset << false << 0
                                         << name + " " + QRegularExpression::escape(version) + "\n"
                                         << unset;
        row("-v") << QStringList{"-v"} << unset << false << 0 << name + " [0-9.]+\n" << unset;
        row("--help without display")
            << QStringList{"--help"} << unset << false << 0 << usage << unset;
        row("-h beside another argument")
            << QStringList{"-h", "extra"} << "xcb" << false << 0 << usage << unset;
        row("unknown option") << QStringList{"--lot"} << "offscreen" << false << 2 << unset
                              << name + ": Unknown option 'lot'.\n\n" + usage;
        row("Qt's own option") << QStringList{"-platform", "offscreen"} << "offscreen" << false << 2
                               << unset << name + ": Unknown options: .*\n\n" + usage;
        row("value given to --version") << QStringList{"--version=2"} << unset << false << 2
                                        << unset << name + ": .*'--version'.*\n\n" + usage;
        row("argument") << QStringList{"PA115A001"} << "offscreen" << false << 2 << unset
                        << name + ": unexpected argument 'PA115A001'\n\n" + usage;
#ifdef Q_OS_LINUX
        row("no display, default platform")
            << QStringList{} << unset << false << 1 << unset << name + ": no display: [^\n]*\n";
        row("no display, xcb") << QStringList{} << "xcb" << false << 1 << unset
                               << name + ": no display: [^\n]*\n";
#endif
        row("offscreen, closed once shown")
            << QStringList{} << "offscreen" << true << 0 << "window shown: " + p.title + "\n"
            << anything;
        row("offscreen, left open without the test variable")
            << QStringList{} << "offscreen" << false << -1 << unset << unset;
    }
}

void TestCommandLine::programs()
{
    QFETCH(QString, executable);
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(bool, closeWhenShown);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", CloseWhenShownVariable})
        environment.remove(QString::fromLatin1(name));
    if (!platform.isEmpty())
        environment.insert("QT_QPA_PLATFORM", platform);
    if (closeWhenShown)
        environment.insert(CloseWhenShownVariable, "1");

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(executable, arguments);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    if (exitCode < 0) {
        // The window stays open: the program is still running after a while.
        QVERIFY(!process.waitForFinished(1500));
        process.kill();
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
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const auto matchesWhole = [](const QString& pattern, const QString& text) {
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern))
            .match(text)
            .hasMatch();
    };
    QVERIFY2(matchesWhole(out, stdOut), qPrintable("stdout: " + stdOut));
    QVERIFY2(matchesWhole(err, stdErr), qPrintable("stderr: " + stdErr));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
