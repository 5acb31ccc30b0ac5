// The connection check against the real backends: a check that passes on every data source
// of every backend, and one per kind of failure (no server, no such data source, wrong
// password, missing table, missing columns, a client character set that mangles Chinese).
// No message ever holds the password. And whether an index serves the station's look-ups,
// with the CREATE INDEX statement when none does, on every backend.
#include "ConnectionCheck.h"
#include "FixtureSql.h"
#include "TestDatabases.h"

#include <QtTest>

namespace {

// Names the three databases a station uses. Rows carry this value, and settingOf() and tableOf()
// turn it into the connection setting and the table to check.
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

// `extra` is put straight behind the user name, so it must begin with its own semicolon. All four
// values go in with a single arg() call, which does not search a value already inserted for
// further place markers. The password is left out and reaches the check through its password
// source.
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
            // The first line that names the Unicode library wins. Its seven characters "Driver="
            // are cut off and the file name is swapped, so Driver=/lib/psqlodbcw.so gives
            // /lib/psqlodbca.so. The ANSI library is thus expected in the same folder.
            if (line.startsWith(QLatin1String("Driver=")) &&
                line.endsWith(QLatin1String("psqlodbcw.so")))
                return line.mid(7).replace(QLatin1String("psqlodbcw.so"),
                                           QLatin1String("psqlodbca.so"));
        }
    }
    qFatal("no psqlODBC driver in the test ODBC configuration");
}

} // namespace

// Qt Test stores table cells as meta types, so an enum must be declared before it can be a column.
// The macro specialises a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(IndexCheck::State)

class TestConnectionCheck : public QObject
{
    Q_OBJECT

private slots:
    void check_data();
    void check();
    void index_data();
    void index();
};

// Every backend gets the passing rows and the damaged schemas, while the failed logins and the
// character set row run on PostgreSQL settings or on settings of their own. An empty setting or a
// null password makes check() fill in the backend's own.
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

        // The connection and the text comparison are expected to succeed even without the table,
        // so a missing table must not stop the rest of the check.
        QTest::newRow(name + ": print queue table missing")
            << backend << Source::Queue << QString() << QString()
            << QStringList{QStringLiteral("DROP TABLE \"列印\"")} << true << false << none << true;
        // The missing columns are compared as a list, so their order counts: F05 before F27.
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
    // Without a connection check() compares none of the later results, so the cells after the
    // first false have no effect on these rows. It still requires a message and looks for the
    // password in it.
    const auto failedLogin = [&](const char* row, const QString& setting, const QString& password) {
        QTest::newRow(row) << postgres << Source::Erp << setting << password << QStringList()
                           << false << false << QStringList() << false;
    };
    failedLogin("no server: FreeTDS on a closed port", unreachableErpSetting(), QString());
    failedLogin("no server: PostgreSQL on a closed port", postgresErp(closedPort), QString());
    // The password holds a semicolon and a closing brace, which have a meaning of their own in an
    // ODBC connection string.
    failedLogin("wrong password", postgres.erp, QStringLiteral("Wrong-Pass;word}1"));
    failedLogin("no such ODBC data source", QStringLiteral("DSN=No-Such-Source"), QString());
    failedLogin("no such SQLite file", QStringLiteral("sqlite:/nonexistent/erp.sqlite"), QString());

    // psqlODBC's ANSI driver told that the client speaks Latin-1: every byte of the UTF-8
    // text comes back as it went, but the database holds (and counts) other characters.
    QString latin1 = postgresErp(qEnvironmentVariable("LABELIMPORT_TEST_PG_PORT"),
                                 QStringLiteral(";ConnSettings={SET client_encoding TO 'LATIN1'}"));
    // The quoted driver name, braces included, gives way to the library's path. The login, the
    // table and its columns are all expected to be fine, so the text comparison alone makes this
    // row fail the check.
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

    // Earlier rows may have dropped tables or columns, so each row starts from fresh databases;
    // without this the result would depend on the order of the rows.
    resetDatabases(backend);
    if (!damage.isEmpty()) {
        // The damage goes to the source's own database, whatever setting the row then checks. The
        // block closes this connection before the check opens its own.
        FixtureSql sql(settingOf(backend, source),
                       source == Source::Erp ? backend.erpPassword : std::nullopt);
        for (const QString& statement : damage)
            sql.exec(statement);
    }
    if (setting.isEmpty())
        setting = settingOf(backend, source);
    // Null and not empty is the test here, so a row can give a password of its own, as the wrong
    // password row does. Sources other than the ERP get none by default.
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
        // The table message must name what is absent: the table itself, or the first missing
        // column. With nothing missing the name is empty and the message is not looked at. For a
        // product master without F05 and F27 the message has to hold F05, while F27 is checked
        // through the list alone.
        const QString missingName = tableFound ? missing.value(0) : tableOf(source).table;
        if (!missingName.isEmpty())
            QVERIFY2(result.tableMessage.contains(missingName), qPrintable(result.tableMessage));
        QCOMPARE(result.textUnchanged(), textUnchanged);
        // A check passes only with the table found, no column missing and the text unchanged; one
        // of them failing is enough to fail it.
        QCOMPARE(result.passed(), tableFound && missing.isEmpty() && textUnchanged);
    }
    // Runs for failed and successful connections alike, since a driver may put the connection
    // string into its error text. Without a password there is nothing to look for, and every text
    // contains the empty string.
    for (const QString& text : {result.connectionMessage, result.driver, result.tableMessage,
                                result.textMessage, result.textReturned.value_or(QString())})
        QVERIFY2(password.isEmpty() || !text.contains(password), qPrintable(text));
}

// An index serves a look-up when the columns looked up come first in it, in whatever order, and as
// plain columns. For the print queue these are 品名 and LotNo, for the ERP TA002 and for the product
// master F01.
void TestConnectionCheck::index_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QStringList>("schema"); // SQL run on the source's database first
    QTest::addColumn<IndexCheck::State>("state");
    QTest::addColumn<QString>("index");       // Indexed: the index named
    QTest::addColumn<QString>("createIndex"); // NotIndexed: the statement proposed

    using State = IndexCheck::State;
    // The proposed statements are compared letter for letter. An index name is made of IX, the
    // table and the columns looked up, joined by underscores.
    const QString orders =
        QStringLiteral("CREATE INDEX \"IX_MOCTA_TA002\" ON \"MOCTA\" (\"TA002\")");
    const QString queue =
        QStringLiteral("CREATE INDEX \"IX_列印_品名_LotNo\" ON \"列印\" (\"品名\", \"LotNo\")");
    const QString master = QStringLiteral("CREATE INDEX \"IX_MAIN_F01\" ON \"MAIN\" (\"F01\")");
    const auto sql = [](const char* statement) {
        return QStringList{QString::fromUtf8(statement)};
    };
    for (const Backend& backend : testBackends()) {
        const QByteArray name = backend.name.toUtf8() + ": ";
        QTest::newRow(name + "erp without index")
            << backend << Source::Erp << QStringList() << State::NotIndexed << QString() << orders;
        QTest::newRow(name + "erp indexed on TA002")
            << backend << Source::Erp << sql("CREATE INDEX \"ix_lot\" ON \"MOCTA\" (\"TA002\")")
            << State::Indexed << QStringLiteral("ix_lot") << QString();
        // TA002 comes second here, so the entries are sorted by TA001 first and those of one lot
        // lie scattered.
        QTest::newRow(name + "erp index led by the order type serves no lot look-up")
            << backend << Source::Erp
            << sql("CREATE INDEX \"ix_key\" ON \"MOCTA\" (\"TA001\", \"TA002\")")
            << State::NotIndexed << QString() << orders;
        // A missing column leaves the index question open: neither an index nor a statement is
        // reported.
        QTest::newRow(name + "erp lacks TA002: no index checked")
            << backend << Source::Erp << sql("ALTER TABLE \"MOCTA\" DROP COLUMN \"TA002\"")
            << State::NotChecked << QString() << QString();
        QTest::newRow(name + "print queue without index")
            << backend << Source::Queue << QStringList() << State::NotIndexed << QString() << queue;
        // Both columns looked up lead the index, so their swapped order and the third column do no
        // harm.
        QTest::newRow(name + "print queue indexed LotNo first, then 品名 and more")
            << backend << Source::Queue
            << sql("CREATE INDEX \"ix_q\" ON \"列印\" (\"LotNo\", \"品名\", \"製造日期\")")
            << State::Indexed << QStringLiteral("ix_q") << QString();
        // Half of the pair is not enough, and the proposal still names both columns.
        QTest::newRow(name + "print queue indexed on 品名 alone")
            << backend << Source::Queue << sql("CREATE INDEX \"ix_p\" ON \"列印\" (\"品名\")")
            << State::NotIndexed << QString() << queue;
        QTest::newRow(name + "product master: a unique index on F01 beside others")
            << backend << Source::Master
            << QStringList{QStringLiteral("CREATE INDEX \"ix_f02\" ON \"MAIN\" (\"F02\")"),
                           QStringLiteral("CREATE UNIQUE INDEX \"ix_f01\" ON \"MAIN\" (\"F01\")")}
            << State::Indexed << QStringLiteral("ix_f01") << QString();
        // The index holds the lower-case form of F01, which does not help a look-up by F01 itself.
        QTest::newRow(name + "product master indexed on an expression of F01")
            << backend << Source::Master
            << sql("CREATE INDEX \"ix_lower\" ON \"MAIN\" (lower(\"F01\"))") << State::NotIndexed
            << QString() << master;
    }
    // PostgreSQL backs a primary key with a unique index and names it after the table with _pkey
    // added. The expected name follows from that habit, so the row is tied to this backend.
    QTest::newRow("postgresql: product master keyed by F01")
        << testBackend(QStringLiteral("postgresql")) << Source::Master
        << sql("ALTER TABLE \"MAIN\" ADD PRIMARY KEY (\"F01\")") << State::Indexed
        << QStringLiteral("MAIN_pkey") << QString();
}

void TestConnectionCheck::index()
{
    QFETCH(Backend, backend);
    QFETCH(Source, source);
    QFETCH(QStringList, schema);
    QFETCH(IndexCheck::State, state);
    QFETCH(QString, index);
    QFETCH(QString, createIndex);

    resetDatabases(backend);
    const std::optional<QString> password =
        source == Source::Erp ? backend.erpPassword : std::nullopt;
    // The schema change runs on a connection of its own, which is closed before the check begins.
    if (!schema.isEmpty()) {
        FixtureSql sql(settingOf(backend, source), password);
        for (const QString& statement : schema)
            sql.exec(statement);
    }
    DataSource::PasswordSource passwordSource;
    if (password)
        passwordSource = [password] { return password; };

    const ConnectionCheckResult result =
        CheckConnection(settingOf(backend, source), tableOf(source), passwordSource);

    QVERIFY2(result.connected, qPrintable(result.connectionMessage));
    // The index check has to end without an error of its own, even where a missing column keeps it
    // from reaching an answer.
    QVERIFY2(result.index.message.isEmpty(), qPrintable(result.index.message));
    QCOMPARE(result.index.state, state);
    QCOMPARE(result.index.index, index);
    QCOMPARE(result.index.createIndex, createIndex);
    // A missing index does not fail the check, it only brings a proposal. NotChecked occurs here
    // only where TA002 was dropped, and there the missing column is what fails it.
    QCOMPARE(result.passed(), state != IndexCheck::State::NotChecked);
}

// Unlike the appless variant, this main creates an application object before the tests run.
QTEST_MAIN(TestConnectionCheck)
#include "tst_connectioncheck.moc"
