// The ERP behind the tests' TDS server when the server misbehaves, one port a fault: a lookup
// ends within its bound and the grace, with the driver's words or the station's own line, and
// a server that refuses encryption gets no login.

#include "BoundedCall.h"
#include "DataSource.h"
#include "DatabaseFailure.h"
#include "Statements.h"
#include "OdbcSql.h"
#include "TdsErp.h"
#include "TestDatabases.h"

#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>

class TestTdsFaults : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
};

namespace {

const QString Lot = QStringLiteral("4A101P014");
const QString Product = QStringLiteral("高密度聚乙烯射出級原料再生粒子甲乙丙");
const QString NoAnswer = QStringLiteral("資料庫在 1 秒內沒有回應");
const QString LoginRefused = QStringLiteral("伺服器不接受加密的登入");

} // namespace

void TestTdsFaults::lookup_data()
{
    QTest::addColumn<QString>("portVariable");
    QTest::addColumn<int>("statementSeconds");
    QTest::addColumn<QStringList>("oneOf"); // a part of the message, one of these; empty: found

    // The driver's own limit is the bound: its words ("Timeout expired") or ours.
    const QStringList silent{QStringLiteral("[FreeTDS]"), NoAnswer};
    QTest::newRow("answering") << "LABELIMPORT_TEST_TDS_SERVER_PORT" << 1 << QStringList();
    QTest::newRow("stall after PRELOGIN")
        << "LABELIMPORT_TEST_TDS_STALL_PRELOGIN_PORT" << 1 << silent;
    QTest::newRow("stall after the login")
        << "LABELIMPORT_TEST_TDS_STALL_LOGIN_PORT" << 1 << silent;
    QTest::newRow("stall at the statement")
        << "LABELIMPORT_TEST_TDS_STALL_STATEMENT_PORT" << 1 << silent;
    QTest::newRow("delay past the statement bound")
        << "LABELIMPORT_TEST_TDS_DELAY_PORT" << 1 << silent;
    QTest::newRow("delay within the statement bound")
        << "LABELIMPORT_TEST_TDS_DELAY_PORT" << 10 << QStringList();
    QTest::newRow("encryption not supported")
        << "LABELIMPORT_TEST_TDS_NO_ENCRYPTION_PORT" << 1 << QStringList{LoginRefused};
    // FreeTDS takes a server that encrypts the login only, and says nothing (see docs/it.md).
    QTest::newRow("encryption for the login only")
        << "LABELIMPORT_TEST_TDS_LOGIN_ONLY_PORT" << 1 << QStringList();
}

void TestTdsFaults::lookup()
{
    QFETCH(QString, portVariable);
    QFETCH(int, statementSeconds);
    QFETCH(QStringList, oneOf);

    const Backend tds = testBackend(QStringLiteral("sqlserver-tds"));
    resetDatabases(tds);
    addOrder(tds, Lot, Product, 1200.0);

    const QString port = qEnvironmentVariable(qPrintable(portVariable));
    QVERIFY2(!port.isEmpty(), qPrintable(portVariable + QStringLiteral(" is not set")));
    DataSource erp(QStringLiteral("ADOQuery1"), tdsErpSetting(port), tds.erpPasswordSource(),
                   WaitBounds{1, statementSeconds});
    QElapsedTimer clock;
    clock.start();
    QString message;
    try {
        const OrderLookup found = LookupOrder(erp, Lot);
        QCOMPARE(found.rowCount, 1);
        QCOMPARE(found.first.productName.trimmed(), Product);
    } catch (const DatabaseFailure& failure) {
        message = failure.message();
    }
    const qint64 elapsed = clock.elapsed();

    if (oneOf.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        return;
    }
    QVERIFY2(std::any_of(oneOf.cbegin(), oneOf.cend(),
                         [&](const QString& part) { return message.contains(part); }),
             qPrintable(message));
    // The login bound and the statement bound may both run, each with its grace; slack for a
    // busy machine.
    const qint64 limit = 2 * (1000 + CancelGraceMilliseconds) + 2000;
    QVERIFY2(elapsed <= limit, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

QTEST_GUILESS_MAIN(TestTdsFaults)
#include "tst_tdsfaults.moc"
