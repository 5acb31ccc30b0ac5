// The settings editor's station settings and its notice while a connection test waits:
// "掃描器模式" shows ScannerMode as in effect and where it comes from, and save writes it only
// when it was changed; a connection test that waits says what for, and stops saying it when
// the answer comes.
#include "ConnectionSettings.h"
#include "EditorHarness.h"
#include "FaultyNetwork.h"
#include "TdsErp.h"

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <memory>

class TestEditorStation : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void scannerMode_data();
    void scannerMode();
    void waitNotice();

private:
    EditorFixture f{QStringList()};
};

void TestEditorStation::scannerMode_data()
{
    QTest::addColumn<QString>("user");    // the user's file's ScannerMode; null: absent
    QTest::addColumn<QString>("machine"); // the machine-wide file's
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("toggled");
    QTest::addColumn<QString>("saved"); // the user's file's afterwards; null: absent

    const QString n;
    QTest::newRow("unset, left: nothing written")
        << n << n << false << "來源：預設值" << false << n;
    QTest::newRow("unset, turned on") << n << n << false << "來源：預設值" << true << "true";
    QTest::newRow("machine's on, left: not copied")
        << n << "true" << true << "來源：全機設定檔" << false << n;
    QTest::newRow("machine's on, turned off for the user")
        << n << "1" << true << "來源：全機設定檔" << true << "false";
    QTest::newRow("user's on, turned off")
        << "TRUE" << n << true << "來源：使用者設定檔" << true << "false";
}

void TestEditorStation::scannerMode()
{
    QFETCH(QString, user);
    QFETCH(QString, machine);
    QFETCH(bool, shown);
    QFETCH(QString, source);
    QFETCH(bool, toggled);
    QFETCH(QString, saved);

    if (!user.isNull())
        f.writeIni(QStringLiteral("[General]\nScannerMode=%1\n").arg(user));
    if (!machine.isNull())
        f.writeMachineIni(QStringLiteral("[General]\nScannerMode=%1\n").arg(machine));
    SettingsEditor* editor = f.open();
    auto* box = editor->findChild<QCheckBox*>(QStringLiteral("scannerMode"));
    QVERIFY(box);
    QCOMPARE(box->isChecked(), shown);
    QCOMPARE(f.label("scannerSource"), source);
    if (toggled)
        QTest::mouseClick(box, Qt::LeftButton);
    click(editor, "saveButton");
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown.at(0).text, QStringLiteral("設定已儲存。"));
    const ConnectionSettings settings(f.ini, QString(), QString());
    QCOMPARE(settings.own(ConnectionSettings::ScannerModeKey),
             saved.isNull() ? std::nullopt : std::optional<QString>(saved));
    QCOMPARE(f.open()->findChild<QCheckBox*>(QStringLiteral("scannerMode"))->isChecked(),
             shown != toggled);
}

// The ERP's server takes the login and never answers; once the test has waited half a second
// the line above the buttons names the data source tested and a bound. The server then goes
// away, which ends the login at once, and the line with it.
void TestEditorStation::waitNotice()
{
    auto silent = std::make_unique<SilentServer>();
    SettingsEditor* editor = f.open();
    f.typeErp(tdsErpSetting(QString::number(silent->port())));
    auto* notice = editor->findChild<QLabel*>(QStringLiteral("waitNotice"));
    QVERIFY(notice);
    editor->show();
    QStringList seen;
    const auto look = [&] { seen << (notice->isVisible() ? notice->text() : QString()); };
    QTimer::singleShot(200, editor, look);
    QTimer::singleShot(1200, editor, [&] {
        look();
        silent.reset();
    });
    click(editor, "erpTest");
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0), QString());
    QVERIFY2(
        QRegularExpression(QStringLiteral("^連線測試：等候ERP 製令資料庫回應，最多 \\d+ 秒$"))
            .match(seen.at(1))
            .hasMatch(),
        qPrintable(seen.at(1)));
    QVERIFY(!notice->isVisible());
}

QTEST_MAIN(TestEditorStation)
#include "tst_editorstation.moc"
