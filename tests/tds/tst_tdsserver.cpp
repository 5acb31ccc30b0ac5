// The tests' TDS server as FreeTDS sees it, through the ODBC API in wide form: a login over
// TLS and a refused password; a select with a bound lot that the padded char(11) column
// matches, a long name in code page 950 read whole, a NULL numeric; and each fault port
// doing its fault, seen by the driver's own timeouts and by the server's request log.

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>
#include <sql.h>
#include <sqlext.h>

namespace {

// qFatal ends the whole run, so callers can use the value without checking it.
QString env(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        qFatal("%s is not set; run the tests through tools/test.sh", name);
    return value;
}

// Takes the name of the environment variable that holds the port, not the port itself. Both values
// go into one arg() call, so a % sequence inside the password is not taken for a placeholder.
QString setting(const char* portVariable, const QString& password)
{
    return QStringLiteral("Driver={FreeTDS};Server=127.0.0.1;Port=%1;Database=A01;UID=sa1;"
                          "TDS_Version=7.4;Encryption=require;PWD=%2")
        .arg(env(portVariable), password);
}

QString diagnostic(SQLSMALLINT type, SQLHANDLE handle)
{
    // Five characters of SQLSTATE and the terminator.
    SQLWCHAR state[6] = {};
    SQLWCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRecW(type, handle, 1, state, &native, text, 1023, &length);
    // The SQLSTATE comes first, so a test can match it with startsWith().
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(state)) + QLatin1Char(' ') +
           QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

// SQL_NO_DATA does not count as ok, which is what ends the fetch loop in run().
bool ok(SQLRETURN code)
{
    return code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO;
}

// One ODBC connection; `error` holds the driver's words when something failed.
struct Odbc
{
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    QString error;

    // A failed connection does not throw: it leaves its message in `error`, because several tests
    // expect the failure and inspect it.
    Odbc(const QString& connection, int loginTimeout = 5)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // The version has to be set before a connection handle can be allocated from the
        // environment.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        // The login timeout takes effect only if it is set before connecting.
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(SQLULEN(loginTimeout)), 0);
        if (!ok(SQLDriverConnectW(
                dbc, nullptr,
                const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(connection.utf16())),
                SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
            error = diagnostic(SQL_HANDLE_DBC, dbc);
    }
    ~Odbc()
    {
        // Handles are released from child to parent; the driver manager refuses to free an
        // environment that still has a connection.
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // Runs `sql` with text parameters; the rows read with SQL_C_WCHAR, NULL as "<null>".
    QList<QStringList> run(const QString& sql, const QStringList& values = {}, int timeout = 0)
    {
        SQLHSTMT stmt = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeout)),
                       0);
        QList<QStringList> rows;
        // Binding stores addresses, not values, so this indicator, shared by all the parameters,
        // and the strings in `values` must live until SQLExecute has run.
        SQLLEN nts = SQL_NTS;
        SQLPrepareW(stmt, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(sql.utf16())),
                    SQL_NTS);
        for (int i = 0; i < values.size(); ++i)
            SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                             SQLULEN(values[i].size()), 0, const_cast<ushort*>(values[i].utf16()),
                             0, &nts);
        SQLRETURN code = SQLExecute(stmt);
        // SQL_NO_DATA is how ODBC 3 reports an update or delete that touched no rows, so it is not
        // an error.
        if (!ok(code) && code != SQL_NO_DATA)
            error = diagnostic(SQL_HANDLE_STMT, stmt);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        // Statements without a result set, such as CREATE TABLE or INSERT, have zero columns and
        // must not be fetched from.
        while (error.isEmpty() && columns > 0 && ok(SQLFetch(stmt))) {
            QStringList row;
            for (SQLUSMALLINT column = 1; column <= columns; ++column) {
                QString text;
                char16_t chunk[8]; // small, so that long text comes in pieces
                SQLLEN length = 0;
                // Each call for the same column continues where the last one stopped.
                while (ok(
                    code = SQLGetData(stmt, column, SQL_C_WCHAR, chunk, sizeof chunk, &length))) {
                    if (length == SQL_NULL_DATA) {
                        text = QStringLiteral("<null>");
                        break;
                    }
                    // SQL_SUCCESS marks the last piece, and `length` is then its size in bytes. A
                    // truncated piece fills the chunk with 7 characters and a terminator. The 20
                    // characters of LongName arrive as 7, 7 and 6, the last with a length of 12.
                    const bool whole = code == SQL_SUCCESS;
                    text += QString::fromUtf16(chunk, whole ? length / 2 : 7);
                    if (whole)
                        break;
                }
                row << text;
            }
            rows << row;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rows;
    }
};

// The request log's lines of kind `kind` written since `from` (a size of the log).
QStringList logLines(qint64 from, const QString& kind)
{
    QFile file(env("LABELIMPORT_TEST_TDS_LOG"));
    file.open(QIODevice::ReadOnly);
    file.seek(from);
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The kind is the fourth tab-separated field. value() gives an empty array for a shorter
        // line, such as the empty one after the final newline.
        if (line.split('\t').value(3) == kind.toUtf8())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

// Taken before an action and passed to logLines(), this leaves out what earlier tests logged.
qint64 logSize()
{
    return QFileInfo(env("LABELIMPORT_TEST_TDS_LOG")).size();
}

// 20 characters of two bytes each in code page 950, which exactly fill the varchar(40) column of
// typedRows().
const QString LongName = QStringLiteral("高密度聚乙烯射出級原料再生粒子甲乙丙丁戊");

} // namespace

// Qt Test runs login() and faults() once for each row of the _data slot of the same name.
class TestTdsServer : public QObject
{
    Q_OBJECT

private slots:
    // An empty error means that the login must succeed; an empty encryption skips the statement
    // and the look at the log.
    void login_data()
    {
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<QString>("error");      // a part of the driver's message
        QTest::addColumn<QString>("encryption"); // as the request log says
        QTest::newRow("TLS throughout") << QByteArray("LABELIMPORT_TEST_TDS_SERVER_PORT") << true
                                        << QString() << QStringLiteral("encryption=all");
        QTest::newRow("wrong password")
            << QByteArray("LABELIMPORT_TEST_TDS_SERVER_PORT") << false
            << QStringLiteral("Login failed for user 'sa1'.") << QString();
        QTest::newRow("login only, taken by FreeTDS")
            << QByteArray("LABELIMPORT_TEST_TDS_LOGIN_ONLY_PORT") << true << QString()
            << QStringLiteral("encryption=login");
        QTest::newRow("encryption not supported")
            << QByteArray("LABELIMPORT_TEST_TDS_NO_ENCRYPTION_PORT") << true
            << QStringLiteral("08001") << QString();
    }
    void login()
    {
        QFETCH(QByteArray, port);
        QFETCH(bool, rightPassword);
        QFETCH(QString, error);
        QFETCH(QString, encryption);
        const qint64 from = logSize();
        const QString password =
            rightPassword ? env("LABELIMPORT_TEST_TDS_PASSWORD") : QStringLiteral("wrong");
        Odbc odbc(setting(port.constData(), password));
        QVERIFY2(error.isEmpty() ? odbc.error.isEmpty() : odbc.error.contains(error),
                 qPrintable(odbc.error));
        if (!encryption.isEmpty()) {
            // A statement has to work too, not just the login, before the logged encryption is
            // compared.
            QCOMPARE(odbc.run(QStringLiteral("SELECT 1")), QList<QStringList>{{"1"}});
            QVERIFY(logLines(from, QStringLiteral("login")).last().endsWith(encryption));
        }
    }

    void typedRows()
    {
        Odbc odbc(
            setting("LABELIMPORT_TEST_TDS_SERVER_PORT", env("LABELIMPORT_TEST_TDS_PASSWORD")));
        QVERIFY2(odbc.error.isEmpty(), qPrintable(odbc.error));
        odbc.run(QStringLiteral("DROP TABLE IF EXISTS \"T\""));
        odbc.run(QStringLiteral("CREATE TABLE \"T\" (\"TA002\" char(11), \"TA006\" varchar(40), "
                                "\"TA015\" numeric(16,3) NULL)"));
        odbc.run(QStringLiteral("INSERT INTO \"T\" VALUES (?, ?, NULL)"),
                 {QStringLiteral("4A101P014"), LongName});
        // One check covers all three statements, since run() never clears an error.
        QVERIFY2(odbc.error.isEmpty(), qPrintable(odbc.error));
        // Taken after the setup, so that only the requests of the SELECT are counted below.
        const qint64 from = logSize();
        const QList<QStringList> rows =
            odbc.run(QStringLiteral("SELECT \"TA002\", \"TA006\", \"TA015\" FROM \"T\" "
                                    "WHERE \"TA002\" = ?"),
                     {QStringLiteral("4A101P014")});
        QVERIFY2(odbc.error.isEmpty(), qPrintable(odbc.error));
        // The nine characters of the lot come back padded with two spaces to the width of
        // char(11), although the bound value had none.
        QCOMPARE(rows, (QList<QStringList>{{"4A101P014  ", LongName, "<null>"}}));
        // One round trip for the statement, one for freeing it.
        const QStringList requests = logLines(from, QStringLiteral("rpc"));
        QCOMPARE(requests.size(), 2);
        // The driver has rewritten the ? marker as @P1.
        QVERIFY2(requests[0].contains(QLatin1String("\tsp_prepexec\tSELECT")) &&
                     requests[0].endsWith(QLatin1String("WHERE \"TA002\" = @P1")),
                 qPrintable(requests[0]));
        QVERIFY2(requests[1].contains(QLatin1String("\tsp_unprepare\t")), qPrintable(requests[1]));
    }

    // An empty kind skips the log check.
    void faults_data()
    {
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<bool>("atLogin"); // else at a statement with a timeout of 1 s
        QTest::addColumn<QString>("kind"); // the last request the log shows
        QTest::newRow("stall after PRELOGIN")
            << QByteArray("LABELIMPORT_TEST_TDS_STALL_PRELOGIN_PORT") << true << QString();
        QTest::newRow("stall after the login")
            << QByteArray("LABELIMPORT_TEST_TDS_STALL_LOGIN_PORT") << true
            << QStringLiteral("login");
        QTest::newRow("stall at a statement")
            << QByteArray("LABELIMPORT_TEST_TDS_STALL_STATEMENT_PORT") << false
            << QStringLiteral("attention");
        QTest::newRow("delay") << QByteArray("LABELIMPORT_TEST_TDS_DELAY_PORT") << false
                               << QStringLiteral("attention");
    }
    void faults()
    {
        QFETCH(QByteArray, port);
        QFETCH(bool, atLogin);
        QFETCH(QString, kind);
        const qint64 from = logSize();
        QElapsedTimer timer;
        timer.start();
        // The login timeout is 2 s here, which the bound below relies on.
        Odbc odbc(setting(port.constData(), env("LABELIMPORT_TEST_TDS_PASSWORD")), 2);
        if (atLogin) {
            // HYT00 is the SQLSTATE for an expired timeout; another error would mean that the
            // fault did not show as a stall.
            QVERIFY2(odbc.error.startsWith(QLatin1String("HYT00")), qPrintable(odbc.error));
        } else {
            QVERIFY2(odbc.error.isEmpty(), qPrintable(odbc.error));
            // Restarted so that the time of the login does not count against the statement.
            timer.restart();
            odbc.run(QStringLiteral("SELECT 1"), {}, 1);
            QVERIFY2(odbc.error.startsWith(QLatin1String("HYT00")), qPrintable(odbc.error));
        }
        // The timeout plus 3 s of slack: 5000 ms at the login, 4000 ms at a statement.
        QVERIFY2(timer.elapsed() < (atLogin ? 2 : 1) * 1000 + 3000,
                 qPrintable(QString::number(timer.elapsed())));
        if (port.contains("DELAY")) {
            // The driver cancelled, and the server answered the cancel at once: the
            // connection serves again, after the delay.
            odbc.error.clear();
            timer.restart();
            // run() gets no timeout here, and its default of 0 means no limit in ODBC, so this
            // statement can wait out the delay that cut the first one short.
            QCOMPARE(odbc.run(QStringLiteral("SELECT 2")), QList<QStringList>{{"2"}});
            QVERIFY(timer.elapsed() >=
                    qEnvironmentVariableIntValue("LABELIMPORT_TEST_TDS_DELAY_MS"));
        }
        if (!kind.isEmpty())
            QVERIFY(!logLines(from, kind).isEmpty());
    }
};

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestTdsServer)
#include "tst_tdsserver.moc"
