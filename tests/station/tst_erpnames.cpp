// ERP product names of every length through every backend: what the lookup shows and what the
// import writes, exact. A driver that cuts or drops a long text in a code page of two bytes a
// character (and three in UTF-8) shows here as a short or empty name.

#include "CommandRows.h"
#include "StationHarness.h"
#include "TdsErp.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

namespace {

const QString Lot = QStringLiteral("A1X1501"); // stored blank-padded to char(11)
const QString Twenty = QStringLiteral("高密度聚乙烯射出級原料再生粒子甲乙丙丁戊");

// The TDS server's request log from byte `from` on: "<kind> <name> <text>" a request, each
// one round trip (tests/tds/RequestLog.h).
QStringList requestsSince(qint64 from)
{
    return tdsRequestsSince(
        from, [](const TdsRequest& r) { return r.kind + u' ' + r.name + u' ' + r.text; });
}

} // namespace

class ErpNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void lookupAndImport_data();
    void lookupAndImport();
    void erpHearsOurStatementsAlone();
};

void ErpNamesTest::lookupAndImport_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("productType"); // on the TDS server; text elsewhere
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("product");
    const QString varchar = QStringLiteral("varchar(40)"),
                  nvarchar = QStringLiteral("nvarchar(60)");
    // `national`: only where the column is national text (any text column off the TDS server).
    const auto rows = [&](const char* name, const QString& stored, const QString& product,
                          bool national) {
        for (const Backend& backend : testBackends()) {
            const bool tds = backend.name == QLatin1String("sqlserver-tds");
            for (const QString& type :
                 tds ? QStringList{varchar, nvarchar} : QStringList{varchar}) {
                if (national && type == varchar && tds)
                    continue;
                QTest::addRow("%s%s: %s", qPrintable(backend.name),
                              tds ? qPrintable(QLatin1Char(' ') + type) : "", name)
                    << backend << type << stored << product;
            }
        }
    };
    rows("1 character", QStringLiteral("膠"), QStringLiteral("膠"), false);
    rows("13 characters", Twenty.left(13), Twenty.left(13), false);
    rows("14 characters", Twenty.left(14), Twenty.left(14), false);
    rows("18 characters", Twenty.left(18), Twenty.left(18), false);
    rows("20 characters", Twenty, Twenty, false);
    rows("40 characters", Twenty + Twenty, Twenty + Twenty, true);
    rows("astral character", QStringLiteral("聚乙烯𠀋粒子"), QStringLiteral("聚乙烯𠀋粒子"), true);
    rows("trailing blanks trimmed", Twenty.left(14) + QStringLiteral("   "), Twenty.left(14),
         false);
}

void ErpNamesTest::lookupAndImport()
{
    QFETCH(Backend, backend);
    QFETCH(QString, productType);
    QFETCH(QString, stored);
    QFETCH(QString, product);
    resetDatabases(backend, LotComparison::CaseSensitive, productType);
    addOrder(backend, Lot, stored, 100);
    Station station(backend);

    station.lookup(Lot);
    QCOMPARE(station.dialogs.shown, QStringList());
    QCOMPARE(station.status(), QStringLiteral("  品名: ") + product);
    QCOMPARE(station.edit("Edit1")->text(), QStringLiteral("100"));

    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{Success});
    QCOMPARE(station.memo()->toPlainText(), product);
    const QString made = QStringLiteral("2024/10/15"), expires = QStringLiteral("2025/01/13");
    QCOMPARE(mainRows(backend), Rows{mainRow(product, Lot, made, expires, QStringLiteral("新材"),
                                             QStringLiteral("0"))});
    QCOMPARE(queueRows(backend), Rows{queueRow(product, Lot, made, expires, QStringLiteral("08"))});
}

// What the ERP's server receives for a lookup and an import: the login, encrypted throughout,
// and the lookup's statement once a command, each one round trip; no session setting, no
// isolation level, no server cursor, no statement prepared twice.
void ErpNamesTest::erpHearsOurStatementsAlone()
{
    if (qEnvironmentVariableIsEmpty("LABELIMPORT_TEST_TDS_LOG"))
        QSKIP("no TDS server");
    const Backend backend = testBackend(QStringLiteral("sqlserver-tds"));
    resetDatabases(backend);
    addOrder(backend, Lot, Twenty, 100);
    const qint64 from = tdsLogSize();
    {
        Station station(backend);
        station.lookup(Lot);
        station.click("SpeedButton8");
        QCOMPARE(station.dialogs.shown, QStringList{Success});
    }
    const QString lookup = QStringLiteral(
        "SELECT \"MOCTA\".\"TA002\" AS \"LOTNO\", CAST(\"MOCTA\".\"TA006\" AS nvarchar(max)) "
        "AS \"品名\", COALESCE(\"MOCTA\".\"TA015\", 0) AS \"預計產量\" FROM \"MOCTA\" WHERE "
        "\"MOCTA\".\"TA002\" = @P1 ORDER BY \"MOCTA\".\"TA002\", "
        "CAST(\"MOCTA\".\"TA006\" AS nvarchar(max))");
    const QStringList requests = requestsSince(from);
    const QString all = requests.join(QLatin1Char('\n'));
    // The lookup prepares and runs its statement in one round trip; the import's lookup runs
    // it again. Closing the station frees the statement, which FreeTDS tells the server.
    QVERIFY2(requests.size() == 4, qPrintable(all));
    QVERIFY2(requests.at(0).startsWith(QLatin1String("login ")) &&
                 requests.at(0).endsWith(QLatin1String("encryption=all")),
             qPrintable(all));
    QCOMPARE(requests.at(1), QStringLiteral("rpc sp_prepexec ") + lookup);
    QCOMPARE(requests.at(2).trimmed(), QStringLiteral("rpc sp_execute"));
    QCOMPARE(requests.at(3).trimmed(), QStringLiteral("rpc sp_unprepare"));
}

QTEST_MAIN(ErpNamesTest)
#include "tst_erpnames.moc"
