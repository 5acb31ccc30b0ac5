// The editor's trial import runs with the settings on screen, none of them saved: the ERP on
// the PostgreSQL server with a typed password that is not stored, the print queue and the
// product master typed in; it writes nothing, to the databases or to the settings.
#include "CommandRows.h"
#include "EditorHarness.h"
#include "TrialImport.h"
#include "TrialReport.h"

#include <QLineEdit>
#include <QtTest>

class TestEditorTrial : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void trialWithUnsavedSettings();

private:
    EditorFixture f{{*testBackend(QStringLiteral("postgresql")).erpPassword}};
};

void TestEditorTrial::trialWithUnsavedSettings()
{
    const Backend postgres = testBackend(QStringLiteral("postgresql"));
    prepare(postgres, {PvcRt1});
    const FixedClock clock(QDate(2024, 7, 1));

    SettingsEditor* editor = f.open();
    f.typeErp(postgres.erp);
    type(field(editor, "erpPassword"), *postgres.erpPassword);
    type(field(editor, "queueSetting"), postgres.queue);
    type(field(editor, "masterSetting"), postgres.master);
    auto* trial = editor->findChild<TrialImport*>(QStringLiteral("trialImport"));
    QVERIFY(trial);
    trial->setClock(clock);
    type(field(editor, "trialLot"), QStringLiteral("A1X1501XYZ"));
    QCOMPARE(field(editor, "trialLot")->text(), QStringLiteral("A1X1501XY"));
    type(field(editor, "trialLot"), QStringLiteral("A1X1501"));
    click(editor, "trialRun");

    const QString report = trial->report();
    QCOMPARE(report.section(QLatin1Char('\n'), -1), TrialReadsPass);
    for (const QString& line :
         {QStringLiteral("    F04 = \"2024/10/15\""), QStringLiteral("    標籤張數 = \"08\""),
          QStringLiteral("  標籤張數：100 / 18 = 5（捨去小數），5 + 3 = 8 → \"08\"")})
        QVERIFY2(report.contains(line), qPrintable(report));
    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(mainRows(postgres), Rows());
    QCOMPARE(queueRows(postgres), Rows());
    QVERIFY(!QFile::exists(f.ini));
    QVERIFY(!f.store.read(CredentialStore::ErpPasswordKey));
}

QTEST_MAIN(TestEditorTrial)
#include "tst_editortrial.moc"
