// The ERP setting as the editor splits it into fields and joins it back: ODBC attribute
// parsing (braces, doubled "}"), the server address in FreeTDS's and SQL Server's syntax,
// and a hand-written password taken out of the string.
#include "ConnectionSettings.h"
#include "ErpSetting.h"
#include "OdbcString.h"

#include <QtTest>

// Checks that a connection string survives being taken apart and put together again, in three
// tests that each run over a table of rows. odbcString() covers the layer beneath, parsing
// attributes and writing them back; split() covers what ends up in host, port, rest and password;
// join() covers the way back and splits its result once more to see the host return. Everything
// works on strings alone, so no database, editor or fixture takes part and no row depends on
// another.
class TestErpSetting : public QObject
{
    Q_OBJECT

private slots:
    void odbcString_data();
    void odbcString();
    void split_data();
    void split();
    void join_data();
    void join();
};

void TestErpSetting::odbcString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // null: no such key
    QTest::addColumn<QString>("composed");

    QTest::newRow("plain") << "DSN=Label-Acess"
                           << "dsn"
                           << "Label-Acess"
                           << "DSN=Label-Acess";
    // Without the braces the value would end at its first ";", leaving "SET a=1" and a stray
    // attribute "SET b=2". Writing back must keep the braces for the same reason.
    QTest::newRow("braced value keeps ; and =")
        << "Driver={FreeTDS};ConnSettings={SET a=1;SET b=2};UID=sa1"
        << "ConnSettings"
        << "SET a=1;SET b=2"
        << "Driver={FreeTDS};ConnSettings={SET a=1;SET b=2};UID=sa1";
    // Inside braces "}}" stands for one "}" and doesn't close the value, so {a}}b;c} reads as
    // a}b;c. Writing back has to double the brace again.
    QTest::newRow("doubled brace inside braces") << "PWD={a}}b;c};UID=sa1"
                                                 << "PWD"
                                                 << "a}b;c"
                                                 << "PWD={a}}b;c};UID=sa1";
    // Blanks around key and value go, and so do the empty attributes between and after the
    // semicolons. The key is found as "uid" but written back as it was spelled, "UID".
    QTest::newRow("blanks, empty and trailing ;") << " UID = sa1 ;; Database=A01;"
                                                  << "uid"
                                                  << "sa1"
                                                  << "UID=sa1;Database=A01";
    // A part without "=" has no value to return, yet must not be lost when the string is written
    // back.
    QTest::newRow("bare data source name kept")
        << "Label-Acess;UID=x"
        << "Label-Acess" << QString() << "Label-Acess;UID=x";
    // An empty value is not a missing key: value() must return an empty string here, and "Server="
    // stays in the output.
    QTest::newRow("empty value") << "Driver={FreeTDS};Server=;UID=sa1"
                                 << "server"
                                 << ""
                                 << "Driver={FreeTDS};Server=;UID=sa1";
    QTest::newRow("Chinese value") << "DSN=標籤;Database=列印"
                                   << "Database"
                                   << "列印"
                                   << "DSN=標籤;Database=列印";
}

void TestErpSetting::odbcString()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, composed);

    const OdbcString odbc = OdbcString::parse(text);
    // A null QString in the row means no value is expected, an empty one means an empty value,
    // hence isNull() and not isEmpty().
    QCOMPARE(odbc.value(key).has_value(), !value.isNull());
    if (!value.isNull())
        QCOMPARE(*odbc.value(key), value);
    QCOMPARE(odbc.toString(), composed);
}

void TestErpSetting::split_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("password"); // null: none in the string

#ifdef Q_OS_WIN
    // Windows' own SQL Server driver is the default there.
    const QString defaultRest = QStringLiteral("Driver={SQL Server};Database=A01;UID=sa1");
#else
    const QString defaultRest =
        QStringLiteral("Driver={FreeTDS};Database=A01;UID=sa1;TDS_Version=7.4;Encryption=require");
#endif
    // The built-in default names no server, so host and port come out empty and the rest is what
    // the editor shows at first start.
    QTest::newRow("the default") << ConnectionSettings::defaultValue(ConnectionSettings::ErpKey)
                                 << ""
                                 << "" << defaultRest << QString();
    QTest::newRow("FreeTDS host and port keys")
        << "Driver={FreeTDS};Server=erp.plant.local;Port=1433;Database=A01;UID=sa1"
        << "erp.plant.local"
        << "1433"
        << "Driver={FreeTDS};Database=A01;UID=sa1" << QString();
    QTest::newRow("SQL Server host,port")
        << "Driver={SQL Server};Server=192.168.10.5,14330;Database=A01;UID=sa1"
        << "192.168.10.5"
        << "14330"
        << "Driver={SQL Server};Database=A01;UID=sa1" << QString();
    // The instance name belongs to the host and stays with it, backslash included. The key is
    // recognised in capitals too.
    QTest::newRow("named instance, no port")
        << "Driver={FreeTDS};SERVER=erp\\SQLEXPRESS;Database=A01"
        << "erp\\SQLEXPRESS"
        << ""
        << "Driver={FreeTDS};Database=A01" << QString();
    // The password comes out unescaped, {p;w}}d} giving p;w}d, and the rest that is shown on
    // screen no longer holds it.
    QTest::newRow("hand-written password taken out")
        << "Driver={FreeTDS};Server=erp;UID=sa1;PWD={p;w}}d}"
        << "erp"
        << ""
        << "Driver={FreeTDS};UID=sa1"
        << "p;w}d";
    QTest::newRow("Password key taken out too") << "DSN=ERP;Password=secret"
                                                << ""
                                                << ""
                                                << "DSN=ERP"
                                                << "secret";
    // A sqlite: setting is not an ODBC string, so it isn't searched for attributes and goes to the
    // rest unchanged.
    QTest::newRow("sqlite file stands whole") << "sqlite:/srv/labels/erp.sqlite"
                                              << ""
                                              << ""
                                              << "sqlite:/srv/labels/erp.sqlite" << QString();
}

void TestErpSetting::split()
{
    QFETCH(QString, setting);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, rest);
    QFETCH(QString, password);

    const ErpSetting erp = ErpSetting::split(setting);
    QCOMPARE(erp.host, host);
    QCOMPARE(erp.port, port);
    QCOMPARE(erp.rest, rest);
    // Compared as present or absent first, so that the value is only dereferenced when there is
    // one.
    QCOMPARE(erp.password.has_value(), !password.isNull());
    if (!password.isNull())
        QCOMPARE(*erp.password, password);
}

void TestErpSetting::join_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("setting");

    QTest::newRow("FreeTDS takes Server and Port")
        << "erp.plant.local"
        << "1433"
        << "Driver={FreeTDS};Database=A01;UID=sa1"
        << "Driver={FreeTDS};Database=A01;UID=sa1;Server=erp.plant.local;Port=1433";
    QTest::newRow("PostgreSQL takes Server and Port")
        << "127.0.0.1"
        << "5432"
        << "Driver={PostgreSQL Unicode};Database=A01"
        << "Driver={PostgreSQL Unicode};Database=A01;Server=127.0.0.1;Port=5432";
    // The driver named in the rest decides the form: for this one the port joins the host behind a
    // comma and no Port key is written.
    QTest::newRow("SQL Server takes host,port")
        << "192.168.10.5"
        << "1433"
        << "Driver={SQL Server};Database=A01;UID=sa1"
        << "Driver={SQL Server};Database=A01;UID=sa1;Server=192.168.10.5,1433";
    QTest::newRow("Microsoft's newer driver too")
        << "erp"
        << "1500"
        << "Driver={ODBC Driver 18 for SQL Server};UID=sa1"
        << "Driver={ODBC Driver 18 for SQL Server};UID=sa1;Server=erp,1500";
    // Blanks typed around the host are dropped, and an empty port adds neither a Port key nor a
    // comma.
    QTest::newRow("no port: the driver's default") << " erp "
                                                   << ""
                                                   << "Driver={FreeTDS}"
                                                   << "Driver={FreeTDS};Server=erp";
    QTest::newRow("no host: no server key") << ""
                                            << ""
                                            << "Driver={FreeTDS};UID=sa1"
                                            << "Driver={FreeTDS};UID=sa1";
    // The host field wins over the rest. Server=old is replaced where it stands, while Port=1 is
    // dropped and Port=1433 added at the end, so neither key appears twice.
    QTest::newRow("server typed into the rest is replaced")
        << "new"
        << "1433"
        << "Driver={FreeTDS};Server=old;Port=1;UID=sa1"
        << "Driver={FreeTDS};Server=new;UID=sa1;Port=1433";
    // The rest is free text, so someone may type a password there; join() has to drop it, or it
    // would end up in the saved setting.
    QTest::newRow("a password typed into the rest never goes out")
        << "erp"
        << ""
        << "Driver={FreeTDS};PWD=secret;UID=sa1"
        << "Driver={FreeTDS};UID=sa1;Server=erp";
    // A file has no server, so host and port are ignored even when filled in; only the blanks
    // around the setting are removed.
    QTest::newRow("sqlite file ignores the server") << "erp"
                                                    << "1433"
                                                    << " sqlite:/srv/erp.db "
                                                    << "sqlite:/srv/erp.db";
}

void TestErpSetting::join()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, rest);
    QFETCH(QString, setting);

    // The password is left unset: the expected strings hold none, as join() gives only what may be
    // shown or saved.
    ErpSetting erp;
    erp.host = host;
    erp.port = port;
    erp.rest = rest;
    QCOMPARE(erp.join(), setting);
    const ErpSetting again = ErpSetting::split(setting);
    // Left out for sqlite, where the typed host "erp" was ignored by join() and can't come back.
    // The host is compared trimmed because join() trims it: " erp " returns as "erp".
    if (!ErpSetting::isSqlite(rest))
        QCOMPARE(again.host, host.trimmed());
}

// Runs without an application object, which plain string work doesn't need. A test added here that
// uses widgets or an event loop would need QTEST_MAIN.
QTEST_APPLESS_MAIN(TestErpSetting)
#include "tst_erpsetting.moc"
