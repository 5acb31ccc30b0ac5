// An ERP on a named instance of SQL Server. The tests' TDS server is also the instance
// LABELTEST, behind the SQL Server Browser's answer on UDP port 1434 of a loopback address of
// the run's own (tools/test.sh). "host\instance" in ErpServer, without a port, reaches it
// through the Browser, as FreeTDS reads it: the lookup finds the order, and the connection
// test says which port the instance answered on. With a port, the port is used.

#include "CheckReport.h"
#include "CommandRows.h"
#include "ConnectionCheck.h"
#include "InstanceLookup.h"
#include "OdbcString.h"
#include "StationHarness.h"

#include <QTest>

namespace {

// The TDS backend's ERP string without its server: the server comes from ErpServer.
QString erpWithoutServer(const Backend& tds)
{
    OdbcString odbc = OdbcString::parse(tds.erp);
    setServerAddress(odbc, {});
    return odbc.toString();
}

} // namespace

class NamedInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void browser_data();
    void browser();
    void lookupThroughTheInstance();
    void connectionTest_data();
    void connectionTest();

private:
    QString m_host;
    QString m_port;
};

void NamedInstanceTest::initTestCase()
{
    m_host = requiredEnv("LABELIMPORT_TEST_TDS_INSTANCE_HOST");
    m_port = requiredEnv("LABELIMPORT_TEST_TDS_INSTANCE_PORT");
    QVERIFY2(!m_host.isEmpty() && !m_port.isEmpty(), "no named instance in the environment");
    QCOMPARE(requiredEnv("LABELIMPORT_TEST_TDS_INSTANCE"), QStringLiteral("LABELTEST"));
}

void NamedInstanceTest::browser_data()
{
    QTest::addColumn<QString>("instance");
    QTest::addColumn<bool>("answered");
    QTest::newRow("its instance") << "LABELTEST" << true;
    QTest::newRow("its instance in another case") << "labelTest" << true;
    QTest::newRow("another instance: no answer") << "SQL2019" << false;
}

void NamedInstanceTest::browser()
{
    QFETCH(QString, instance);
    QFETCH(bool, answered);
    const std::optional<int> port = InstancePort(m_host, instance, 300);
    QCOMPARE(port.has_value(), answered);
    if (answered)
        QCOMPARE(*port, m_port.toInt());
}

void NamedInstanceTest::lookupThroughTheInstance()
{
    Backend tds = testBackend(QStringLiteral("sqlserver-tds"));
    prepare(tds, {PvcRt1});
    storeErpPassword(tds);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("labelimport.ini"));
    Backend named = tds;
    named.erp = erpWithoutServer(tds);
    writeSettings(named, ini);
    ConnectionSettings(ini, QString(), QString())
        .setConnectionString(ConnectionSettings::ErpServerKey,
                             m_host + QStringLiteral("\\LABELTEST"));
    QVERIFY2(ConnectionSettings(ini, QString(), QString())
                 .connectionString(ConnectionSettings::ErpKey)
                 .contains(QStringLiteral("Server=%1\\LABELTEST;").arg(m_host)),
             qPrintable(ConnectionSettings(ini, QString(), QString())
                            .connectionString(ConnectionSettings::ErpKey)));

    Station station(ini, QString());
    station.lookup(PvcRt1.lot);
    QCOMPARE(station.dialogs.shown, QStringList());
    QCOMPARE(station.status(), QStringLiteral("  品名: PVC-RT1"));
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    QCOMPARE(queueRows(tds), Rows{pvcQueue("08")});
}

void NamedInstanceTest::connectionTest_data()
{
    QTest::addColumn<QString>("server"); // "%1": the instance's host
    QTest::addColumn<bool>("port");      // with the TDS server's normal port
    QTest::addColumn<QString>("line");   // "%1" the host, "%2" the instance's port; null: none
    QTest::newRow("host\\instance: the port the Browser gives")
        << "%1\\LABELTEST" << false
        << "具名執行個體：%1\\LABELTEST 在 TCP 連接埠 %2 回應（伺服器的 SQL Server Browser "
           "所告知）。";
    QTest::newRow("host\\instance with a port: the port, no Browser asked")
        << "127.0.0.1\\SQL2019" << true << QString();
}

void NamedInstanceTest::connectionTest()
{
    QFETCH(QString, server);
    QFETCH(bool, port);
    QFETCH(QString, line);
    const Backend tds = testBackend(QStringLiteral("sqlserver-tds"));
    resetDatabases(tds);
    OdbcString odbc = OdbcString::parse(tds.erp);
    setServerAddress(odbc, {server.arg(m_host),
                            port ? requiredEnv("LABELIMPORT_TEST_TDS_SERVER_PORT") : QString()});
    const ConnectionCheckResult result =
        CheckConnection(odbc.toString(), StationTables::Orders, tds.erpPasswordSource());
    const QString report = CheckReport(StationTables::Orders.source.shown, result);
    QVERIFY2(result.passed(), qPrintable(report));
    if (line.isNull())
        QVERIFY2(!report.contains(QStringLiteral("具名執行個體")), qPrintable(report));
    else
        QVERIFY2(report.contains(line.arg(m_host, m_port)), qPrintable(report));
}

QTEST_MAIN(NamedInstanceTest)
#include "tst_namedinstance.moc"
