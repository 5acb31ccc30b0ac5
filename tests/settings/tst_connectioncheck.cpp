// The connection check against the real backends: a check that passes on every data source
// of every backend, and one per kind of failure (no server, no such data source, wrong
// password, missing table, missing columns, a client character set that mangles Chinese).
// No message ever holds the password.
#include "ConnectionCheck.h"
#include "FixtureSql.h"
#include "TestDatabases.h"

#include <QtTest>

namespace {

enum class Source
{
    Erp,
    Queue,
    Master
};

QString settingOf(const Backend& backend, Source source)
{
    return source == Source::Erp     ? backend.erp
           : source == Source::Queue ? backend.queue
                                     : backend.master;
}

const TableUse& tableOf(Source source)
{
    return source == Source::Erp     ? StationTables::Orders
           : source == Source::Queue ? StationTables::PrintQueue
                                     : StationTables::ProductMaster;
}

QString postgresErp(const QString& port, const QString& extra = {})
{
    return QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=%2;"
                          "UID=%3%4")
        .arg(port, qEnvironmentVariable("LABELIMPORT_TEST_PG_ERP_DB"),
             qEnvironmentVariable("LABELIMPORT_TEST_PG_USER"), extra);
}

// psqlODBC's ANSI driver, beside the Unicode one that the test ODBC configuration names.
QString ansiPostgresDriver()
{
    QFile drivers(
        QDir(qEnvironmentVariable("ODBCSYSINI")).filePath(QStringLiteral("odbcinst.ini")));
    if (drivers.open(QIODevice::ReadOnly)) {
        for (QString line : QString::fromUtf8(drivers.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Driver=")) &&
                line.endsWith(QLatin1String("psqlodbcw.so")))
                return line.mid(7).replace(QLatin1String("psqlodbcw.so"),
                                           QLatin1String("psqlodbca.so"));
        }
    }
    qFatal("no psqlODBC driver in the test ODBC configuration");
}

} // namespace

Q_DECLARE_METATYPE(Source)

class TestConnectionCheck : public QObject
{
    Q_OBJECT

private slots:
    void check_data();
    void check();
};

void TestConnectionCheck::check_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("setting");    // empty: the backend's own
    QTest::addColumn<QString>("password");   // null: the backend's ERP password, if any
    QTest::addColumn<QStringList>("damage"); // SQL run on the source's database first
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("tableFound");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<bool>("textUnchanged");

    const QStringList none;
    for (const Backend& backend : testBackends()) {
        const QByteArray name = backend.name.toUtf8();
        for (const auto& [source, label] :
             {std::pair{Source::Erp, "erp"}, std::pair{Source::Queue, "print queue"},
              std::pair{Source::Master, "product master"}})
            QTest::newRow(name + ": " + label + " passes")
                << backend << source << QString() << QString() << none << true << true << none
                << true;

        QTest::newRow(name + ": print queue table missing")
            << backend << Source::Queue << QString() << QString()
            << QStringList{QStringLiteral("DROP TABLE \"列印\"")} << true << false << none << true;
        QTest::newRow(name + ": product master lacks two columns")
            << backend << Source::Master << QString() << QString()
            << QStringList{QStringLiteral("ALTER TABLE \"MAIN\" DROP COLUMN \"F05\""),
                           QStringLiteral("ALTER TABLE \"MAIN\" DROP COLUMN \"F27\"")}
            << true << true << QStringList{QStringLiteral("F05"), QStringLiteral("F27")} << true;
        QTest::newRow(name + ": print queue lacks a Chinese column")
            << backend << Source::Queue << QString() << QString()
            << QStringList{QStringLiteral("ALTER TABLE \"列印\" DROP COLUMN \"標籤張數\"")} << true
            << true << QStringList{QStringLiteral("標籤張數")} << true;
        QTest::newRow(name + ": erp lacks TA015")
            << backend << Source::Erp << QString() << QString()
            << QStringList{QStringLiteral("ALTER TABLE \"MOCTA\" DROP COLUMN \"TA015\"")} << true
            << true << QStringList{QStringLiteral("TA015")} << true;
    }

    const Backend postgres = testBackend(QStringLiteral("postgresql"));
    const QString closedPort = qEnvironmentVariable("LABELIMPORT_TEST_TDS_PORT");
    const auto failedLogin = [&](const char* row, const QString& setting, const QString& password) {
        QTest::newRow(row) << postgres << Source::Erp << setting << password << QStringList()
                           << false << false << QStringList() << false;
    };
    failedLogin("no server: FreeTDS on a closed port", unreachableErpSetting(), QString());
    failedLogin("no server: PostgreSQL on a closed port", postgresErp(closedPort), QString());
    failedLogin("wrong password", postgres.erp, QStringLiteral("Wrong-Pass;word}1"));
    failedLogin("no such ODBC data source", QStringLiteral("DSN=No-Such-Source"), QString());
    failedLogin("no such SQLite file", QStringLiteral("sqlite:/nonexistent/erp.sqlite"), QString());

    // psqlODBC's ANSI driver told that the client speaks Latin-1: every byte of the UTF-8
    // text comes back as it went, but the database holds (and counts) other characters.
    QString latin1 = postgresErp(qEnvironmentVariable("LABELIMPORT_TEST_PG_PORT"),
                                 QStringLiteral(";ConnSettings={SET client_encoding TO 'LATIN1'}"));
    latin1.replace(QStringLiteral("{PostgreSQL Unicode}"), ansiPostgresDriver());
    QTest::newRow("client character set mangles Chinese")
        << postgres << Source::Erp << latin1 << QString() << QStringList() << true << true
        << QStringList() << false;
}

void TestConnectionCheck::check()
{
    QFETCH(Backend, backend);
    QFETCH(Source, source);
    QFETCH(QString, setting);
    QFETCH(QString, password);
    QFETCH(QStringList, damage);
    QFETCH(bool, connected);
    QFETCH(bool, tableFound);
    QFETCH(QStringList, missing);
    QFETCH(bool, textUnchanged);

    resetDatabases(backend);
    if (!damage.isEmpty()) {
        FixtureSql sql(settingOf(backend, source),
                       source == Source::Erp ? backend.erpPassword : std::nullopt);
        for (const QString& statement : damage)
            sql.exec(statement);
    }
    if (setting.isEmpty())
        setting = settingOf(backend, source);
    if (password.isNull() && source == Source::Erp)
        password = backend.erpPassword.value_or(QString());
    DataSource::PasswordSource passwordSource;
    if (!password.isEmpty())
        passwordSource = [password] { return std::optional<QString>(password); };

    const ConnectionCheckResult result = CheckConnection(setting, tableOf(source), passwordSource);

    QCOMPARE(result.connected, connected);
    if (!connected) {
        QVERIFY2(!result.connectionMessage.isEmpty(), "the driver's message is shown");
    } else {
        QVERIFY2(!result.driver.isEmpty(), qPrintable(result.driver));
        QCOMPARE(result.tableFound, tableFound);
        QCOMPARE(result.missingColumns, missing);
        const QString missingName = tableFound ? missing.value(0) : tableOf(source).table;
        if (!missingName.isEmpty())
            QVERIFY2(result.tableMessage.contains(missingName), qPrintable(result.tableMessage));
        QCOMPARE(result.textUnchanged(), textUnchanged);
        QCOMPARE(result.passed(), tableFound && missing.isEmpty() && textUnchanged);
    }
    for (const QString& text : {result.connectionMessage, result.driver, result.tableMessage,
                                result.textMessage, result.textReturned.value_or(QString())})
        QVERIFY2(password.isEmpty() || !text.contains(password), qPrintable(text));
}

QTEST_MAIN(TestConnectionCheck)
#include "tst_connectioncheck.moc"
