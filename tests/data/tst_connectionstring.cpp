// What reaches the ODBC driver manager: Qt's ODBC driver puts "DSN=" before any string that
// names neither a driver nor a server, and the password is joined in memory only.

#include "ConnectionString.h"
#include "DriverPassword.h"

#include <QtTest>

// Checks the functions that rewrite an ODBC connection string before it reaches the driver
// manager, and the two that judge a setting or a failure message. Qt Test pairs each slot with the
// "_data" slot of the same name, which fills a table, and runs the slot once per row. Results are
// compared as whole strings, so the order of attributes, their case and a closing ";" all count.
// The rows share no state and can be added or moved freely.
class TestConnectionString : public QObject
{
    Q_OBJECT

private slots:
    void password_data();
    void password();
    void tdsVersion_data();
    void tdsVersion();
    void encryption_data();
    void encryption();
    void refusedLine_data();
    void refusedLine();
    void transactionRollback_data();
    void transactionRollback();
};

// Each driver's grammar: FreeTDS 1.3 reads a braced value up to "};" and "}}" as two
// characters, the driver manager reads ODBC's rule; a FreeTDS string gets the password last,
// closed by ";", in a form both read alike, or nothing and a problem.
void TestConnectionString::password_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected"); // empty: refused, with a problem
    const QString tds = QStringLiteral("Driver={FreeTDS};Database=A01;UID=sa1");

    // "+" binds tighter than "<<", so a row is still three values: the setting, the password, and
    // the setting with its PWD joined.
    QTest::newRow("FreeTDS: last, braced, closed") << tds << "secret" << tds + ";PWD={secret};";
    QTest::newRow("FreeTDS: ; { = and blanks stay in braces")
        << tds << " a;b{c=d " << tds + ";PWD={ a;b{c=d };";
    // Without a ";" the value can stand outside braces. Doubled inside them, FreeTDS would read
    // the password as ab}}cd.
    QTest::newRow("FreeTDS: a } goes bare, not doubled") << tds << "ab}cd" << tds + ";PWD=ab}cd;";
    // The old PWD is taken out of the middle and the new one goes after UID, unlike ODBC's rule
    // below, which replaces it where it stands.
    QTest::newRow("FreeTDS: a written password gives way, last")
        << "Driver={FreeTDS};PWD=old;UID=u"
        << "new"
        << "Driver={FreeTDS};UID=u;PWD={new};";
    // In braces, FreeTDS would end the value at "};" and read Encryption=off as an attribute of
    // its own.
    QTest::newRow("FreeTDS: }; refused") << tds << "x};Encryption=off;" << QString();
    // The ";" needs braces and the "}" rules them out for FreeTDS, so no form is left that both
    // readers take alike.
    QTest::newRow("FreeTDS: } with ; refused") << tds << "a}b;c" << QString();
    // Bare, the leading "{" would open a braced value; in braces, the "}" would be read
    // differently by the two.
    QTest::newRow("FreeTDS: } after a leading { refused") << tds << "{a}b" << QString();
    const QString pg = QStringLiteral("Driver={PostgreSQL Unicode};UID=sa1");
    QTest::newRow("ODBC's rule: braced, } doubled") << pg << "a;b}c" << pg + ";PWD={a;b}}c}";
    // A plain value goes in without braces here, while the FreeTDS rows brace even "secret".
    QTest::newRow("ODBC's rule: in place of a written one")
        << "Driver={PostgreSQL Unicode};PWD=old;UID=u"
        << "new"
        << "Driver={PostgreSQL Unicode};PWD=new;UID=u";
    QTest::newRow("ODBC's rule: }; carried") << "Driver={SQL Server};UID=sa1"
                                             << "x};Encrypt=no;"
                                             << "Driver={SQL Server};UID=sa1;PWD={x}};Encrypt=no;}";
#ifdef Q_OS_WIN
    QTest::newRow("a data source: ODBC's rule") << "DSN=x"
                                                << "ab}cd"
                                                << "DSN=x;PWD={ab}}cd}";
#else
    QTest::newRow("a data source: the form both read") << "DSN=x"
                                                       << "ab}cd"
                                                       << "DSN=x;PWD=ab}cd;";
    // The same mix of ";" and "}" that FreeTDS refuses. The string does not show which driver is
    // behind the data source, so the password is still joined and no problem is reported.
    QTest::newRow("a data source: else ODBC's rule, unrefused") << "DSN=x"
                                                                << "a;b}c"
                                                                << "DSN=x;PWD={a;b}}c}";
#endif
}

void TestConnectionString::password()
{
    QFETCH(QString, setting);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    const QString problem = passwordProblem(setting, password);
    // A row is either refused or joined: a problem must come exactly when nothing is expected.
    QCOMPARE(problem.isEmpty(), !expected.isEmpty());
    // The problem may be shown to someone, so it must not quote the password. Rows need a
    // non-empty password, since every string contains the empty one.
    QVERIFY(!problem.contains(password));
    // A refused password leaves the setting as it was, so the string alone does not show the
    // refusal; passwordProblem() does.
    QCOMPARE(withPassword(setting, password), expected.isEmpty() ? setting : expected);
}

void TestConnectionString::tdsVersion_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected"); // what the driver manager gets

    QTest::newRow("FreeTDS without a version gets 7.4")
        << "Driver={FreeTDS};Server=erp;Database=A01;UID=sa1"
        << "Driver={FreeTDS};Server=erp;Database=A01;UID=sa1;TDS_Version=7.4";
    // No "{FreeTDS}" here: the driver has to be recognised from the file name libtdsodbc.so.
    QTest::newRow("FreeTDS by its library's path")
        << "Driver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;Server=erp"
        << "Driver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;Server=erp;TDS_Version=7.4";
    // The key is matched without regard to case; otherwise a second TDS_Version would be joined
    // beside the written one.
    QTest::newRow("a written version stays, whatever its case")
        << "Driver={FreeTDS};tds_version=7.1;Server=erp"
        << "Driver={FreeTDS};tds_version=7.1;Server=erp";
    QTest::newRow("another driver is left alone") << "Driver={SQLite3};Database=/q.sqlite"
                                                  << "Driver={SQLite3};Database=/q.sqlite";
    QTest::newRow("a data source is left alone") << "DSN=Label-Acess"
                                                 << "DSN=Label-Acess";
}

void TestConnectionString::tdsVersion()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QCOMPARE(withTdsVersion(setting), expected);
}

void TestConnectionString::encryption_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected"); // what the driver manager gets
    QTest::addColumn<QString>("weak");     // what the connection check warns of; null: nothing

    QTest::newRow("FreeTDS without an encryption requires it")
        << "Driver={FreeTDS};Server=erp;UID=sa1"
        << "Driver={FreeTDS};Server=erp;UID=sa1;Encryption=require" << QString();
    QTest::newRow("a written require stays, whatever its case")
        << "Driver={FreeTDS};encryption=Require"
        << "Driver={FreeTDS};encryption=Require" << QString();
    // A weaker choice is respected rather than overwritten, and its value comes back for the
    // warning.
    QTest::newRow("a written request stays, warned of") << "Driver={FreeTDS};Encryption=request"
                                                        << "Driver={FreeTDS};Encryption=request"
                                                        << "request";
    // The warning carries the value as typed, "OFF", though it is recognised in any case.
    QTest::newRow("a written off stays, warned of") << "Driver={FreeTDS};ENCRYPTION=OFF"
                                                    << "Driver={FreeTDS};ENCRYPTION=OFF"
                                                    << "OFF";
    // The same key under another driver means nothing to these functions: it is neither changed
    // nor warned of.
    QTest::newRow("another driver is left alone")
        << "Driver={PostgreSQL Unicode};Encryption=off"
        << "Driver={PostgreSQL Unicode};Encryption=off" << QString();
    QTest::newRow("a data source is left alone") << "DSN=erp"
                                                 << "DSN=erp" << QString();
}

void TestConnectionString::encryption()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QFETCH(QString, weak);
    QCOMPARE(withEncryption(setting), expected);
    // No warning becomes a null QString, which matches the rows that expect none.
    QCOMPARE(weakEncryption(setting).value_or(QString()), weak);
}

void TestConnectionString::refusedLine_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("line");

    // No Encryption is written, yet the rows below count it as required, in step with
    // withEncryption(), which joins "require" to such a string.
    const QString required = QStringLiteral("Driver={FreeTDS};Server=erp;UID=sa1");
    const QString failed = QStringLiteral("[FreeTDS][SQL Server]Unable to connect to data source "
                                          "[FreeTDS][SQL Server]Adaptive Server connection failed");
    QTest::newRow("required, FreeTDS says only that the connection failed")
        << required << failed << true;
    // This holds the same first and last records as the bare failure, with a specific cause
    // between them. Looking for the general words alone would blame encryption wrongly.
    QTest::newRow("required, the server hung up")
        << required
        << "[FreeTDS][SQL Server]Unable to connect to data source [FreeTDS][SQL Server]Unexpected "
           "EOF from the server [FreeTDS][SQL Server]Adaptive Server connection failed"
        << false;
    QTest::newRow("required, nothing listens")
        << required
        << "[FreeTDS][SQL Server]Unable to connect to data source [FreeTDS][SQL Server]Unable to "
           "connect: Adaptive Server is unavailable or does not exist"
        << false;
    QTest::newRow("required, the login refused")
        << required << "[FreeTDS][SQL Server]Login failed for user 'sa1'." << false;
    // The message is the one that earns the line above; only the setting differs, so both
    // arguments must be weighed.
    QTest::newRow("Encryption=request required nothing")
        << required + QStringLiteral(";Encryption=request") << failed << false;
    QTest::newRow("another driver") << "Driver={PostgreSQL Unicode};Server=db" << failed << false;
}

void TestConnectionString::refusedLine()
{
    QFETCH(QString, setting);
    QFETCH(QString, message);
    QFETCH(bool, line);
    const QString added = encryptionRefusedLine(setting, message);
    QCOMPARE(!added.isEmpty(), line);
    // The wording is checked only where a line is due. The bracketed title is matched literally,
    // so renaming it in the message means changing it here.
    if (line)
        QVERIFY(added.contains(QStringLiteral("「The ERP login on the network」")));
}

void TestConnectionString::transactionRollback_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");

    // In psqlODBC's Protocol, the number after the hyphen is the rollback level on an error: 1 for
    // the whole transaction, 2 for the single statement.
    QTest::newRow("psqlODBC without a rollback level rolls back whole transactions")
        << "Driver={PostgreSQL Unicode};Server=db"
        << "Driver={PostgreSQL Unicode};Server=db;Protocol=7.4-1";
    // Level 2 is kept although the default would be 1, and the lower-case key is still found, so
    // no second Protocol is joined.
    QTest::newRow("a written protocol stays") << "Driver={PostgreSQL Unicode};protocol=7.4-2"
                                              << "Driver={PostgreSQL Unicode};protocol=7.4-2";
    QTest::newRow("FreeTDS is left alone") << "Driver={FreeTDS};Server=erp"
                                           << "Driver={FreeTDS};Server=erp";
}

void TestConnectionString::transactionRollback()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QCOMPARE(withTransactionRollback(setting), expected);
}

// No application object is created, so the functions tested here must work without one.
QTEST_APPLESS_MAIN(TestConnectionString)
#include "tst_connectionstring.moc"
