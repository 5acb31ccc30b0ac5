// The station on a workstation without a credential store (ctest points this program's
// session bus nowhere): an ERP whose connection string needs no stored password looks up
// and imports as anywhere else. And the failures a clerk meets, on the real servers and
// ports of the tests: the line the clerk sees says what happened and whom to call, in
// Chinese, above the driver's own words; the settings editor's connection test shows the
// same line. The password store is named only where it matters: a login refused with no
// password at hand.

#include "CheckReport.h"
#include "CommandRows.h"
#include "ConnectionCheck.h"
#include "ConnectionString.h"
#include "CredentialStore.h"
#include "DriverPassword.h"
#include "StationHarness.h"
#include "TdsErp.h"

#include <QTest>

namespace {

const QString CallIt = QStringLiteral("請通知資訊人員（IT）。");
const QString Unreached =
    QStringLiteral("（網路不通、伺服器沒有啟動，或伺服器沒有回應）。") + CallIt;
const QString ErpRefused =
    QStringLiteral("拒絕了登入（帳號或密碼不對，或這個帳號不能登入）。密碼若已變更，請以"
                   "「資料來源設定」（labelimport-settings）重新輸入；否則") +
    CallIt;

} // namespace

class NoStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void passwordInTheString();
    void failures_data();
    void failures();
};

void NoStoreTest::initTestCase()
{
    QVERIFY_THROWS_EXCEPTION(CredentialStoreFailure,
                             CredentialStore().read(CredentialStore::ErpPasswordKey));
}

void NoStoreTest::passwordInTheString()
{
    Backend pg = testBackend(QStringLiteral("postgresql"));
    prepare(pg, {PvcRt1});
    pg.erp = withPassword(pg.erp, *pg.erpPassword);
    pg.erpPassword = std::nullopt;
    Station station(pg, WaitBounds{}, false);

    station.lookup(PvcRt1.lot);
    QCOMPARE(station.dialogs.shown, QStringList());
    QCOMPARE(station.status(), QStringLiteral("  品名: PVC-RT1"));
    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    QCOMPARE(mainRows(pg), Rows{pvcMain()});
    QCOMPARE(queueRows(pg), Rows{pvcQueue("08")});
}

void NoStoreTest::failures_data()
{
    QTest::addColumn<QString>("source"); // the data source that fails: erp, queue
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("line");      // the station's line, first
    QTest::addColumn<QString>("words");     // a part of the driver's words, which follow it
    QTest::addColumn<QString>("storeLine"); // its start; null: the store is not named

    const Backend pg = testBackend(QStringLiteral("postgresql"));
    const QString pgWithPassword = withPassword(pg.erp, *pg.erpPassword);
    const QString closed = requiredEnv("LABELIMPORT_TEST_TDS_PORT");
    const QString erp = QStringLiteral("ERP 製令資料庫：");
    QTest::newRow("closed port (FreeTDS)")
        << "erp" << unreachableErpSetting()
        << erp + QStringLiteral("連不上伺服器 127.0.0.1,%1").arg(closed) + Unreached
        << "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable" << QString();
    QTest::newRow("server refused the connection (psqlODBC)")
        << "erp" << withPort(pgWithPassword, closed.toInt())
        << erp + QStringLiteral("連不上伺服器 127.0.0.1,%1").arg(closed) + Unreached
        << "Connection refused" << QString();
    const QString silent = requiredEnv("LABELIMPORT_TEST_TDS_STALL_LOGIN_PORT");
    QTest::newRow("silent server: the login unanswered (FreeTDS)")
        << "erp"
        << withPassword(tdsErpSetting(silent), requiredEnv("LABELIMPORT_TEST_TDS_PASSWORD"))
        << erp + QStringLiteral("連不上伺服器 127.0.0.1,%1").arg(silent) + Unreached
        << "[FreeTDS][SQL Server]Timeout expired" << QString();
    const QString tds = requiredEnv("LABELIMPORT_TEST_TDS_SERVER_PORT");
    QTest::newRow("login refused (FreeTDS)")
        << "erp" << withPassword(tdsErpSetting(tds), QStringLiteral("wr0ng"))
        << erp + QStringLiteral("伺服器 127.0.0.1,%1 ").arg(tds) + ErpRefused
        << "Login failed for user 'sa1'." << QString();
    QTest::newRow("login refused (psqlODBC)")
        << "erp" << withPassword(pg.erp, QStringLiteral("wr0ng"))
        << erp + QStringLiteral("伺服器 127.0.0.1,%1 ").arg(postgresPort()) + ErpRefused
        << "password authentication failed" << QString();
    QTest::newRow("no server set: the workstation never configured")
        << "erp"
        // The Linux default's shape, written out so that it runs alike under Wine.
        << QStringLiteral("Driver={FreeTDS};Server=;Database=A01;UID=sa1;TDS_Version=7.4;"
                          "Encryption=require")
        << erp + QStringLiteral("這台工作站還沒有設定伺服器，尚未完成安裝設定。請資訊人員（IT）"
                                "以「資料來源設定」（labelimport-settings）填入伺服器位址。")
        << "Could not find Servername or server parameter" << QString();
    QTest::newRow("missing ODBC data source (print queue)")
        << "queue" << QStringLiteral("DSN=Nowhere-Acess")
        << QStringLiteral("列印佇列：這台電腦沒有名為「Nowhere-Acess」的 ODBC 資料來源。"
                          "請資訊人員（IT）在這台電腦的 ODBC 設定中建立它。")
        << "Data source name not found" << QString();
    QTest::newRow("no credential store: the login refused without a password")
        << "erp" << pg.erp
        << erp + QStringLiteral("伺服器 127.0.0.1,%1 ").arg(postgresPort()) + ErpRefused
        << "no password supplied" << erp + QStringLiteral("密碼儲存區");
}

void NoStoreTest::failures()
{
    QFETCH(QString, source);
    QFETCH(QString, setting);
    QFETCH(QString, line);
    QFETCH(QString, words);
    QFETCH(QString, storeLine);
    const bool erp = source == QLatin1String("erp");

    Backend backend = testBackend(QStringLiteral("postgresql"));
    prepare(backend, {PvcRt1});
    backend.erp = withPassword(backend.erp, *backend.erpPassword);
    backend.erpPassword = std::nullopt;
    (erp ? backend.erp : backend.queue) = setting;
    Station station(backend, WaitBounds{2, 2}, false);
    station.lookup(PvcRt1.lot);
    if (!erp) {
        QCOMPARE(station.dialogs.shown, QStringList());
        station.click("SpeedButton8");
    }
    QCOMPARE(station.dialogs.shown.size(), 1);
    const QString shown = station.dialogs.shown.value(0);
    qInfo("%s", qPrintable(shown));
    QVERIFY2(shown.startsWith(QStringLiteral("failure: ") + line + QLatin1Char('\n')),
             qPrintable(shown));
    const QStringList lines = shown.split(QLatin1Char('\n'));
    QVERIFY2(lines.value(1).contains(words), qPrintable(shown));
    QVERIFY2(!shown.contains(QLatin1String("ADOQuery")), qPrintable(shown));
    if (storeLine.isNull())
        QVERIFY2(!shown.contains(QStringLiteral("密碼儲存區")), qPrintable(shown));
    else
        QVERIFY2(lines.last().startsWith(storeLine), qPrintable(shown));
    QCOMPARE(queueRows(testBackend(QStringLiteral("postgresql"))), Rows());

    // The connection test reports the same.
    const ConnectionCheckResult result =
        CheckConnection(setting, erp ? StationTables::Orders : StationTables::PrintQueue,
                        erp ? [] { return CredentialStore().read(CredentialStore::ErpPasswordKey); }
                            : DataSource::PasswordSource());
    const QString report = CheckReport(
        erp ? StationTables::Orders.source.shown : StationTables::PrintQueue.source.shown, result);
    QVERIFY2(report.contains(QStringLiteral("    ") + line + QStringLiteral("\n    ")),
             qPrintable(report));
    QVERIFY2(report.contains(words), qPrintable(report));
}

QTEST_MAIN(NoStoreTest)
#include "tst_nostore.moc"
