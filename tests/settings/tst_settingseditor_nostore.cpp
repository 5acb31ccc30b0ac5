// The settings editor where no credential store answers (ctest points this program's
// session bus nowhere): it says so plainly, stores no password anywhere, and what needs
// no password still works. The long word-wrapped state it shows keeps all its lines.
#include "ConnectionSettings.h"
#include "EditorHarness.h"
#include "ErpSetting.h"
#include "SettingsEditor.h"
#include "TestDatabases.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using Kind = EditorMessages::Kind;

namespace {
// A fragment that both the password state and the error messages must contain.
const QString NoStore = QStringLiteral("無法使用系統的憑證儲存區");
}

// Each row makes its own editor on a temporary INI file with a real CredentialStore that can't be
// reached. One test presses the buttons and checks what is said and written, the other checks the
// layout of the long state text.
class TestSettingsEditorNoStore : public QObject
{
    Q_OBJECT

private slots:
    void withoutStore_data();
    void withoutStore();
    void stateKeepsItsLines_data();
    void stateKeepsItsLines();
};

void TestSettingsEditorNoStore::withoutStore_data()
{
    QTest::addColumn<QString>("password"); // typed
    QTest::addColumn<QString>("button");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("fragments");
    QTest::addColumn<bool>("iniWritten");

    // The real password of the test database, so that the connection test with a typed password
    // can log in.
    const QString right = *testBackend(QStringLiteral("postgresql")).erpPassword;
    // The print queue typed by withoutStore() must stay unwritten too: settings without their
    // password would be half a save.
    QTest::newRow("saving a password stores nothing at all")
        << "S3cret;pw}x"
        << "saveButton" << Kind::Error
        << QStringList{NoStore, "ERP 密碼沒有儲存，設定也沒有寫入", "密碼儲存區沒有回應"} << false;
    QTest::newRow("saving without a password writes the settings")
        << ""
        << "saveButton" << Kind::Information << QStringList{"設定已儲存。"} << true;
    QTest::newRow("removing the password")
        << ""
        << "erpRemovePassword" << Kind::Error << QStringList{NoStore, "密碼沒有移除"} << false;
    // With the field empty the editor turns to the store, and the report must give the store's
    // silence as the reason for the failed connection.
    QTest::newRow("testing the ERP with the stored password")
        << ""
        << "erpTest" << Kind::Error << QStringList{"無法連線", "密碼儲存區沒有回應", "結果：未通過"}
        << false;
    // A typed password needs no store, so the test passes. It saves nothing, hence no INI file.
    QTest::newRow("testing the ERP with the typed password")
        << right << "erpTest" << Kind::Information << QStringList{"結果：通過"} << false;
}

// Fills the same fields in each row, so the rows differ in the password and the button pressed.
void TestSettingsEditorNoStore::withoutStore()
{
    QFETCH(QString, password);
    QFETCH(QString, button);
    QFETCH(Kind, kind);
    QFETCH(QStringList, fragments);
    QFETCH(bool, iniWritten);

    const Backend postgres = testBackend(QStringLiteral("postgresql"));
    resetDatabases(postgres);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("labelimport.ini"));
    RecordedMessages messages;
    // Capturing starts before the editor exists and ends after the block has destroyed it, so
    // output from opening and closing counts as well.
    CapturedOutput output;
    {
        SettingsEditor editor(ConnectionSettings(ini, QString(), QString()), CredentialStore(),
                              messages);
        const QString state = editor.findChild<QLabel*>(QStringLiteral("erpPasswordState"))->text();
        QVERIFY2(state.contains(NoStore), qPrintable(state));

        // The test database's setting is divided as the window divides it, giving one text for
        // each of the three ERP fields.
        const ErpSetting erp = ErpSetting::split(postgres.erp);
        type(field(&editor, "erpHost"), erp.host);
        type(field(&editor, "erpPort"), erp.port);
        type(field(&editor, "erpRest"), erp.rest);
        if (!password.isEmpty())
            type(field(&editor, "erpPassword"), password);
        // An edit in each row, so that a written INI file can be told by its content and not just
        // by being there.
        type(field(&editor, "queueSetting"), QStringLiteral("DSN=Label-Acess-2"));
        click(&editor, qPrintable(button));
    }

    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.at(0).kind, kind);
    for (const QString& fragment : fragments)
        QVERIFY2(messages.shown.at(0).text.contains(fragment),
                 qPrintable(messages.shown.at(0).text));
    QCOMPARE(QFile::exists(ini), iniWritten);
    if (iniWritten)
        QCOMPARE(ConnectionSettings(ini, QString(), QString())
                     .connectionString(ConnectionSettings::PrintQueueKey),
                 QStringLiteral("DSN=Label-Acess-2"));
    QFile file(ini);
    // No file counts as empty text, which lets the rows that write nothing go through the same
    // checks.
    const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QByteArray printed = output.finish();
    // Both passwords are looked for in each row, in the file, the program's output and the
    // message.
    for (const QString& secret : {QStringLiteral("S3cret;pw}x"), *postgres.erpPassword}) {
        QVERIFY(!written.contains(secret.toUtf8()));
        QVERIFY(!printed.contains(secret.toUtf8()));
        QVERIFY(!messages.shown.at(0).text.contains(secret));
    }
}

void TestSettingsEditorNoStore::stateKeepsItsLines_data()
{
    // Null means no reload; the window then shows the state it opened with.
    QTest::addColumn<QString>("reloaded"); // INI text loaded after the window is shown
    QTest::addColumn<bool>("widerFirst");  // made as low as it goes at a wider width first

    QTest::newRow("as the window opens") << QString() << false;
    QTest::newRow("a longer state after a reload")
        << "ADOQuery1.ConnectionString=\"Driver={FreeTDS};Server=erp;UID=sa1;PWD=Hand-Written-1\""
        << false;
    QTest::newRow("narrowed after being made low at a wider width") << QString() << true;
}

// A wrapped label needs more height as it gets narrower or its text longer. The rows bring that
// about in different ways and then ask whether the label got the height.
void TestSettingsEditorNoStore::stateKeepsItsLines()
{
    QFETCH(QString, reloaded);
    QFETCH(bool, widerFirst);

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("labelimport.ini"));
    RecordedMessages messages;
    SettingsEditor editor(ConnectionSettings(ini, QString(), QString()), CredentialStore(),
                          messages);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    if (!reloaded.isNull()) {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reloaded.toUtf8());
        // Closed before load(), so that the text is on disk when the editor reads it.
        file.close();
        editor.load();
    }
    if (widerFirst) {
        // A height of 0 asks for less than the window allows, so it ends at its lowest for this
        // width, where the text needs fewer lines.
        editor.resize(editor.minimumWidth() + 400, 0);
        // The window system may apply the size later. Narrowing before that would skip the wide
        // state this row is about.
        QTRY_COMPARE(editor.width(), editor.minimumWidth() + 400);
        editor.resize(editor.minimumWidth(), 0);
    }

    const auto* state = editor.findChild<QLabel*>(QStringLiteral("erpPasswordState"));
    QVERIFY2(state->text().contains(NoStore), qPrintable(state->text()));
    // Retried, since the layout may settle some events after the resize or reload.
    // heightForWidth() is what the wrapped text needs at the present width; a smaller height would
    // cut off lines.
    QTRY_VERIFY2(state->height() >= state->heightForWidth(state->width()),
                 qPrintable(QStringLiteral("%1 px high, needs %2 at %3 px wide")
                                .arg(state->height())
                                .arg(state->heightForWidth(state->width()))
                                .arg(state->width())));
    // Enough height is not all: the label must also end above the button beneath it. geometry() is
    // relative to the parent, so the comparison needs both widgets in the same one.
    const auto* below = editor.findChild<QPushButton*>(QStringLiteral("erpRemovePassword"));
    QVERIFY(state->geometry().bottom() < below->geometry().top());
}

QTEST_MAIN(TestSettingsEditorNoStore)
#include "tst_settingseditor_nostore.moc"
