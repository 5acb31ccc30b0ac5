// The station on a workstation without a credential store (ctest points this program's
// session bus nowhere): an ERP whose connection string needs no stored password looks up
// and imports as anywhere else; one that does need it fails with the driver's message and a
// line saying why the store could not be read.

#include "CommandRows.h"
#include "ConnectionString.h"
#include "CredentialStore.h"
#include "DataSource.h"
#include "DatabaseFailure.h"
#include "Statements.h"
#include "StationHarness.h"

#include <QTest>

class NoStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void passwordInTheString();
    void passwordNeeded();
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

void NoStoreTest::passwordNeeded()
{
    Backend pg = testBackend(QStringLiteral("postgresql"));
    prepare(pg, {PvcRt1});
    QString driverMessage;
    try {
        DataSource erp(QStringLiteral("ADOQuery1"), pg.erp);
        LookupOrder(erp, PvcRt1.lot);
    } catch (const DatabaseFailure& failure) {
        driverMessage = failure.message();
    }
    QVERIFY(!driverMessage.isEmpty());

    pg.erpPassword = std::nullopt;
    Station station(pg, WaitBounds{}, false);
    station.lookup(PvcRt1.lot);
    QCOMPARE(station.dialogs.shown.size(), 1);
    const QString shown = station.dialogs.shown.value(0);
    const QString head = QStringLiteral("failure: ") + driverMessage + QLatin1Char('\n');
    QVERIFY2(shown.startsWith(head), qPrintable(shown));
    qInfo("%s", qPrintable(shown));
    const QString storeLine = shown.mid(head.size());
    QVERIFY2(storeLine.startsWith(QStringLiteral("ADOQuery1：密碼儲存區沒有回應：")) &&
                 !storeLine.contains(QLatin1Char('\n')),
             qPrintable(storeLine));
}

QTEST_MAIN(NoStoreTest)
#include "tst_nostore.moc"
