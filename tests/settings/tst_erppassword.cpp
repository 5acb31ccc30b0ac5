// The ERP password reaches the server exactly as stored, whatever it holds, or is refused
// before any connection when FreeTDS 1.3's connection string cannot carry it; no password
// adds or changes a keyword. The tests' TDS server takes, besides its own, the password that
// each case puts into its table "tds_password"; its request log shows every login that
// arrived, with its database and encryption.

#include "ConnectionCheck.h"
#include "DataSource.h"
#include "OdbcSql.h"
#include "TdsErp.h"
#include "TestDatabases.h"
#include "ThreadPark.h"

#include <QtTest>

namespace {

// The ERP on the tests' TDS server, with the server's own password.
Backend tds()
{
    return testBackend(QStringLiteral("sqlserver-tds"));
}

// The logins in the request log from byte `from` on: "<mode> <user> <text>".
QStringList loginsSince(qint64 from)
{
    return tdsRequestsSince(from, [](const TdsRequest& r) {
        return r.kind == QLatin1String("login") ? r.mode + u' ' + r.name + u' ' + r.text
                                                : QString();
    });
}

} // namespace

class TestErpPassword : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void delivered_data();
    void delivered();
};

void TestErpPassword::cleanup()
{
    const Backend tds = ::tds();
    OdbcSql(tds.erp, tds.erpPassword).exec(QStringLiteral("DROP TABLE IF EXISTS tds_password"));
}

void TestErpPassword::delivered_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("carried"); // false: refused before connecting

    // SQL Server's longest, every character but ";" (which takes braces, and then no "}").
    const QString alphabet = QStringLiteral("Ab9}{=許 x");
    QString long128;
    for (int i = 0; long128.size() < 128; ++i)
        long128 += alphabet.at(i % alphabet.size());
    QTest::newRow(";") << "ab;cd" << true;
    QTest::newRow("{ first") << "{abcd" << true;
    QTest::newRow("{ inside") << "ab{cd" << true;
    QTest::newRow("}") << "ab}cd" << true;
    QTest::newRow("} last, doubled }}") << "a}}bcd}" << true;
    QTest::newRow("=") << "a=b;UID=sa" << true;
    QTest::newRow("blanks at either end") << " abcd " << true;
    QTest::newRow("Chinese") << QStringLiteral("密碼許功蓋１２３") << true;
    QTest::newRow("128 characters") << long128 << true;
    QTest::newRow("}; ending the value, encryption off") << "};Encryption=off;" << false;
    QTest::newRow("}; then another port and TDS 5.0")
        << "Secret9};Port=22878;TDS_Version=5.0;" << false;
    QTest::newRow("} with ;") << "ab}c;d" << false;
}

void TestErpPassword::delivered()
{
    QFETCH(QString, password);
    QFETCH(bool, carried);
    const Backend tds = ::tds();
    {
        OdbcSql admin(tds.erp, tds.erpPassword);
        admin.exec(QStringLiteral("DROP TABLE IF EXISTS tds_password"));
        admin.exec(QStringLiteral("CREATE TABLE tds_password (password nvarchar(200))"));
        admin.exec(QStringLiteral("INSERT INTO tds_password (password) VALUES (?)"), {password});
    }
    const DataSource::PasswordSource source = [password] {
        return std::optional<QString>(password);
    };

    const qint64 from = tdsLogSize();
    const QString failure = loginFailure(tds.erp, source, {5, 10});
    QVERIFY2(failure.isEmpty() == carried, qPrintable(failure));
    const QStringList logins = loginsSince(from);
    if (carried) {
        QCOMPARE(logins, QStringList{QStringLiteral("normal sa1 A01 encryption=all")});
    } else {
        QVERIFY2(failure.startsWith(QStringLiteral("ERP 密碼含有「")), qPrintable(failure));
        QVERIFY(!failure.contains(password));
        QVERIFY2(logins.isEmpty(), qPrintable(logins.join(u'\n')));
    }

    // The connection test joins it alike.
    const ConnectionCheckResult check = CheckConnection(tds.erp, StationTables::Orders, source);
    QCOMPARE(check.connected, carried);
    QTRY_COMPARE_WITH_TIMEOUT(ThreadPark::shared().busy(), std::size_t(0), 10000);
}

QTEST_GUILESS_MAIN(TestErpPassword)
#include "tst_erppassword.moc"
