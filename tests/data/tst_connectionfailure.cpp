// A database that cannot be reached: the statement fails with the driver's own message, which
// never shows the password that was tried, nothing is written, and the data source can be
// used again.

#include "DataSource.h"
#include "DatabaseFailure.h"
#include "Statements.h"
#include "TestDatabases.h"

#include <QElapsedTimer>
#include <QtTest>

class TestConnectionFailure : public QObject
{
    Q_OBJECT

private slots:
    void failure_data();
    void failure();
};

void TestConnectionFailure::failure_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("password"); // null: none
    QTest::addColumn<QString>("message");  // a part of the driver's message

    const Backend pg = testBackend(QStringLiteral("postgresql"));
    QTest::newRow("erp server unreachable (FreeTDS)")
        << unreachableErpSetting() << QString() << QStringLiteral("[FreeTDS]");
    // In an ODBC connection string a semicolon ends a value and an opening brace starts a quoted
    // one, so this password stays whole only if it is quoted.
    QTest::newRow("erp server unreachable, with a password")
        << unreachableErpSetting() << QStringLiteral("Secret;Pwd{1") << QStringLiteral("[FreeTDS]");
    QTest::newRow("wrong password (PostgreSQL)") << pg.erp << QStringLiteral("wr0ng;pass}word'")
                                                 << QStringLiteral("password authentication");
    // If the last character were lost on the way, the login would succeed and the row would fail.
    // A message that repeated this password would also show the right one, which failure() looks
    // for in every row.
    QTest::newRow("wrong password, the right one's prefix (PostgreSQL)")
        << pg.erp << *pg.erpPassword + QLatin1Char('x')
        << QStringLiteral("password authentication");
    QTest::newRow("no password (PostgreSQL)") << pg.erp << QString() << QStringLiteral("password");
    QTest::newRow("unknown data source name") << QStringLiteral("DSN=Nowhere-Acess") << QString()
                                              << QStringLiteral("Data source name not found");
    // The folder is missing as well, and SQLite creates no folders. A leftover folder of this name
    // fails the last check of failure(), whatever the row.
    const QString missing = QDir::temp().filePath(QStringLiteral("labelimport-none/x.db"));
    QTest::newRow("missing SQLite file")
        << QStringLiteral("sqlite:") + missing << QString()
        << QStringLiteral("unable to open database file: ") + missing;
}

void TestConnectionFailure::failure()
{
    QFETCH(QString, setting);
    QFETCH(QString, password);
    QFETCH(QString, message);

    const Backend pg = testBackend(QStringLiteral("postgresql"));
    DataSource source(QStringLiteral("ADOQuery1"), setting, [password]() -> std::optional<QString> {
        // A null string means that no password is offered, while an empty one that is not null
        // would be passed on as a password.
        if (password.isNull())
            return std::nullopt;
        return password;
    });

    // Both passes use the same source, the lookup first, so the insert shows that a failure leaves
    // it able to try again.
    for (const bool insert : {false, true}) {
        QElapsedTimer timer;
        timer.start();
        try {
            if (insert)
                QueueLabels(source, QStringLiteral("PP-A"), QStringLiteral("PA115A001"),
                            QStringLiteral("2026/01/15"), QStringLiteral("2026/04/15"),
                            QStringLiteral("69"));
            else
                LookupOrder(source, QStringLiteral("PA115A001"));
            QFAIL("the statement did not fail");
        } catch (const DatabaseFailure& failure) {
            QVERIFY2(failure.message().contains(message), qPrintable(failure.message()));
            QVERIFY(!failure.message().trimmed().isEmpty());
            // Every string contains the empty one, so without this condition the rows that have no
            // password would fail.
            if (!password.isEmpty())
                QVERIFY2(!failure.message().contains(password), qPrintable(failure.message()));
            QVERIFY(!failure.message().contains(*pg.erpPassword));
        }
        QVERIFY2(timer.elapsed() < 15000, "a refused connection must not wait for the timeout");
        // The failed attempt must not stay behind as an open connection; the next pass has to
        // connect anew.
        QVERIFY(!source.isConnected());
        QCOMPARE(source.rowCount(), 0);
    }
    // A missing SQLite file is not created empty.
    QVERIFY(!QFileInfo::exists(QDir::temp().filePath(QStringLiteral("labelimport-none"))));
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestConnectionFailure)
#include "tst_connectionfailure.moc"
