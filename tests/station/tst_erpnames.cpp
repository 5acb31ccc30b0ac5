// ERP product names of every length through every backend: what the lookup shows and what the
// import writes, exact. A driver that cuts or drops a long text in a code page of two bytes a
// character (and three in UTF-8) shows here as a short or empty name.

#include "CommandRows.h"
#include "StationHarness.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

namespace {

const QString Lot = QStringLiteral("A1X1501"); // stored blank-padded to char(11)
const QString Twenty = QStringLiteral("高密度聚乙烯射出級原料再生粒子甲乙丙丁戊");

} // namespace

class ErpNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void lookupAndImport_data();
    void lookupAndImport();
};

void ErpNamesTest::lookupAndImport_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("product");
    const auto rows = [](const char* name, const QString& stored, const QString& product) {
        addBackendRows(name, [&](QTestData& row, const Backend& backend) {
            row << backend << stored << product;
        });
    };
    rows("1 character", QStringLiteral("膠"), QStringLiteral("膠"));
    rows("13 characters", Twenty.left(13), Twenty.left(13));
    rows("14 characters", Twenty.left(14), Twenty.left(14));
    rows("18 characters", Twenty.left(18), Twenty.left(18));
    rows("20 characters", Twenty, Twenty);
    // Where the column is national text (every backend here holds text of any length).
    rows("40 characters", Twenty + Twenty, Twenty + Twenty);
    rows("astral character", QStringLiteral("聚乙烯𠀋粒子"), QStringLiteral("聚乙烯𠀋粒子"));
    rows("trailing blanks trimmed", Twenty.left(14) + QStringLiteral("   "), Twenty.left(14));
}

void ErpNamesTest::lookupAndImport()
{
    QFETCH(Backend, backend);
    QFETCH(QString, stored);
    QFETCH(QString, product);
    prepare(backend, {{Lot, stored, 100}});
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

QTEST_MAIN(ErpNamesTest)
#include "tst_erpnames.moc"
