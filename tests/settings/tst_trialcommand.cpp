// `labelimport-settings --trial LOT [--quantity N]` as IT runs it over a remote shell: no
// display, the saved settings, the report on standard output, the exit status telling how the
// import would end; nothing written.
#include "CommandRows.h"
#include "ConnectionSettings.h"
#include "TestDatabases.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

class TestTrialCommand : public QObject
{
    Q_OBJECT

private slots:
    void trial_data();
    void trial();
};

void TestTrialCommand::trial_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<Rows>("queued");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lastLine");
    // AbsSt1 is dated 7 May, a date in every year.
    const Rows absQueued{queuedRow(QStringLiteral("ABS-ST1"), QStringLiteral("B25072"))};
    QTest::newRow("success on SQLite files, a typed quantity")
        << "sqlite-file" << Rows() << QStringList{"--trial", "B25072", "--quantity", "36"} << 0
        << "試算：讀取與檢查都通過（寫入未試）";
    QTest::newRow("duplicate through ODBC")
        << "sqlite-odbc" << absQueued << QStringList{"--trial", "B25072"} << 3
        << "試算：匯入不會成功：注意~是否重覆作匯入動作!!";
    // The station's line; the driver manager's words follow it.
    QTest::newRow("database failure: no such data source")
        << "sqlite-file" << Rows() << QStringList{"--trial", "B25072"} << 1
        << "試算：匯入不會成功：產品主檔：這台電腦沒有名為「NoSuchMaster」的 ODBC 資料來源。";
}

void TestTrialCommand::trial()
{
    QFETCH(QString, backend);
    QFETCH(Rows, queued);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, lastLine);
    const Backend databases = testBackend(backend);
    prepare(databases, {AbsSt1}, {}, queued);
    const Rows main = mainRows(databases);
    const Rows queue = queueRows(databases);
    Backend settings = databases;
    if (exitCode == 1)
        settings.master = QStringLiteral("DSN=NoSuchMaster");

    QTemporaryDir config;
    QVERIFY(config.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
#ifdef Q_OS_WIN
    // The settings live in the user's application data, which no variable moves: the test's
    // own (a Wine prefix of the tests) is put back afterwards.
    const QString ini = ConnectionSettings::defaultPath();
    QFile::remove(config.filePath(QStringLiteral("saved.ini")));
    const bool hadIni = QFile::copy(ini, config.filePath(QStringLiteral("saved.ini")));
    const auto restore = qScopeGuard([&] {
        QFile::remove(ini);
        if (hadIni)
            QFile::copy(config.filePath(QStringLiteral("saved.ini")), ini);
    });
    QFile::remove(ini);
#else
    const QString ini = config.filePath(QStringLiteral("labelimport/labelimport.ini"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
#endif
    writeSettings(settings, ini);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SETTINGS_EXECUTABLE), arguments);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    QVERIFY(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput())
                            .replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(out.endsWith(QLatin1Char('\n')), qPrintable(out));
    QVERIFY2(out.section(QLatin1Char('\n'), -2, -2).startsWith(lastLine), qPrintable(out));
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(out.contains(QLatin1String("B25072")), qPrintable(out));
    QCOMPARE(mainRows(databases), main);
    QCOMPARE(queueRows(databases), queue);
}

QTEST_GUILESS_MAIN(TestTrialCommand)
#include "tst_trialcommand.moc"
