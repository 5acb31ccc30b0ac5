// The settings editor on a real INI file and the real Secret Service: what it shows, what
// saving writes (only the keys edited, others kept, owner-only file, the password in the
// credential store alone), the password kept, replaced and removed. No password ever reaches
// the INI file, a message or the program's output (EditorFixture).
#include "ConnectionSettings.h"
#include "EditorHarness.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using Kind = EditorMessages::Kind;

namespace {

// An INI file with `keys` among keys and a section that a person added by hand.
QString iniWith(const QString& keys = {})
{
    // The keys land in [General], between the Note line and [Station], so a save that drops or
    // reorders foreign lines shows up: save() looks for both afterwards. With no keys, the %1
    // leaves a blank line.
    return QStringLiteral("[General]\nNote=kept by hand\n%1\n[Station]\nWindow=1\n").arg(keys);
}

// Object names of the line edits, in the order of the lists in load_data() and save_data(). The
// password must stay at index 3, because save() clears onScreen[3] before it compares the reopened
// window.
const char* const Fields[] = {"erpHost",     "erpPort",      "erpRest",
                              "erpPassword", "queueSetting", "masterSetting"};

} // namespace

// The tests work the editor through its widgets, found by object name, and then judge the result
// from outside: by the INI file read again, the credential store and the recorded messages. QtTest
// calls init() and cleanup() around each data row, not just once per test function, so the rows
// don't build on each other's windows.
class TestSettingsEditor : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void load_data();
    void load();
    void save_data();
    void save();
    void refused_data();
    void refused();
    void passwordKeptReplacedRemoved();
    void closingWithUnsavedChanges_data();
    void closingWithUnsavedChanges();
    void realMessageBox_data();
    void realMessageBox();

private:
    // The passwords that the tests below type, store or write into an INI. A new test password
    // belongs in this list too. The first holds ; and }, which have a meaning in a connection
    // string, so a password pasted in without care would break there.
    EditorFixture f{{"S3cret;pw}x", "Hand-Written-1", "Second-Pass-2"}};
};

// A null string and an empty one differ here: a null ini means that no file is written before the
// editor opens, and a null stored that the store is left alone.
void TestSettingsEditor::load_data()
{
    QTest::addColumn<QString>("ini");        // null: no file
    QTest::addColumn<QString>("stored");     // null: no password stored
    QTest::addColumn<QStringList>("fields"); // host, port, rest, password, queue, master
    QTest::addColumn<QString>("state");

    // No Server or Port in it: the window shows those in fields of their own, and the rest field
    // gets what remains.
    const QString erpDefault =
        QStringLiteral("Driver={FreeTDS};Database=A01;UID=sa1;TDS_Version=7.4;Encryption=require");
#ifdef Q_OS_WIN
    const QString erpBuiltIn = QStringLiteral("Driver={SQL Server};Database=A01;UID=sa1");
#else
    const QString erpBuiltIn = erpDefault;
#endif
    QTest::newRow("no file: the defaults")
        << QString() << QString()
        << QStringList{"", "", erpBuiltIn, "", "DSN=Label-Acess", "DSN=MAIN-Acess"}
        << "尚未儲存密碼";
    // The value has semicolons but no quotes and must still be read whole. Server and Port go to
    // their fields, and Driver, Database and UID stay in the rest. The password in the store
    // leaves its field empty; the state label alone tells that there is one.
    QTest::newRow("stored settings, unquoted, with a password in the store")
        << iniWith("ADOQuery1.ConnectionString=Driver={FreeTDS};Server=10.1.2.3;Port=1433;"
                   "Database=A01;UID=sa1\nADOQuery2.ConnectionString=sqlite:/srv/q.sqlite")
        << "S3cret;pw}x" << QStringList{"10.1.2.3",
                                        "1433",
                                        "Driver={FreeTDS};Database=A01;UID=sa1",
                                        "",
                                        "sqlite:/srv/q.sqlite",
                                        "DSN=MAIN-Acess"}
        << "已有密碼";
    // Unlike a stored password, one in the file does fill the password field, and PWD is gone from
    // the rest field. The state label must say that it is in plain text.
    QTest::newRow("a password written into the file by hand")
        << "ADOQuery1.ConnectionString=\"Driver={FreeTDS};Server=erp;UID=sa1;PWD=Hand-Written-1\""
        << QString() << QStringList{"erp",
                                    "",
                                    "Driver={FreeTDS};UID=sa1",
                                    "Hand-Written-1",
                                    "DSN=Label-Acess",
                                    "DSN=MAIN-Acess"}
        << "明文密碼";
}

// File and store are filled first and the window opened after, since the editor is judged by what
// it shows right after opening.
void TestSettingsEditor::load()
{
    QFETCH(QString, ini);
    QFETCH(QString, stored);
    QFETCH(QStringList, fields);
    QFETCH(QString, state);

    if (!ini.isNull())
        f.writeIni(ini);
    if (!stored.isNull())
        f.store.write(CredentialStore::ErpPasswordKey, stored);
    SettingsEditor* editor = f.open();

    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(field(editor, Fields[i])->text(), fields.at(i));
    // Masked in each row, also where the field was filled from the file.
    QCOMPARE(field(editor, "erpPassword")->echoMode(), QLineEdit::Password);
    QVERIFY2(f.label("erpPasswordState").contains(state), qPrintable(f.label("erpPasswordState")));
    // The label shows the path as the platform writes it, with backslashes on Windows, so the
    // expected path is converted first.
    QVERIFY(f.label("iniPath").contains(QDir::toNativeSeparators(f.ini)));
    QVERIFY(f.messages.shown.isEmpty());
}

// Each row goes from an INI text through typed fields to the keys expected in the file. In the
// typed list an empty string is an edit that clears the field; in the saved list null means that
// the key must not be there at all.
void TestSettingsEditor::save_data()
{
    // Typed texts: null leaves the field untouched.
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("typed"); // host, port, rest, password, queue, master
    QTest::addColumn<QStringList>(
        "saved");                        // the file's ERP, ErpServer, queue, master; null: absent
    QTest::addColumn<QString>("stored"); // null: no password stored

    const QString n;
    // The default rest left as it is: the host and port typed go to the file's ErpServer.
    QTest::newRow("ERP server and password")
        << iniWith() << QStringList{"erp.plant.local", "1433", n, "S3cret;pw}x", n, n}
        << QStringList{n, "erp.plant.local,1433", n, n} << "S3cret;pw}x";
    QTest::newRow("SQL Server's driver takes host,port")
        << iniWith()
        << QStringList{"10.0.0.7", "1433", "Driver={SQL Server};Database=A02;UID=sa1", n, n, n}
        << QStringList{"Driver={SQL Server};Database=A02;UID=sa1;Server=10.0.0.7,1433", n, n, n}
        << n;
    QTest::newRow("print queue and product master only")
        << iniWith() << QStringList{n, n, n, n, "sqlite:/srv/labels/queue.sqlite", "DSN=MAIN-Test"}
        << QStringList{n, n, "sqlite:/srv/labels/queue.sqlite", "DSN=MAIN-Test"} << n;
    // Saving still reports success with nothing to write, since save() expects its one message in
    // this row too.
    QTest::newRow("nothing edited: nothing written")
        << iniWith() << QStringList{n, n, n, n, n, n} << QStringList{n, n, n, n} << n;
    // The server stood in the ERP string and not in ErpServer, so emptying both fields takes
    // Server and Port out of that string and keeps the key with Driver and UID.
    QTest::newRow("server emptied")
        << iniWith("ADOQuery1.ConnectionString=\"Driver={FreeTDS};Server=erp;Port=1433;UID=sa1\"")
        << QStringList{"", "", n, n, n, n} << QStringList{"Driver={FreeTDS};UID=sa1", n, n, n} << n;
    // Nothing is typed, yet saving rewrites the ERP string: PWD leaves it for the store. The
    // string is put together anew from the fields, which is why Server=erp now comes after UID.
    QTest::newRow("a hand-written password moves to the store")
        << iniWith("ADOQuery1.ConnectionString=\"Driver={FreeTDS};Server=erp;UID=sa1;"
                   "PWD=Hand-Written-1\"")
        << QStringList{n, n, n, n, n, n}
        << QStringList{"Driver={FreeTDS};UID=sa1;Server=erp", n, n, n} << "Hand-Written-1";
    // The doubled backslash is one in the value. Host and instance stay together and the port
    // follows after a comma, the same form as for a plain host.
    QTest::newRow("a named instance, without and with its port")
        << iniWith() << QStringList{"erpsrv\\SQL2019", "1433", n, n, n, n}
        << QStringList{n, "erpsrv\\SQL2019,1433", n, n} << n;
    // An emptied host must remove the key, not leave ErpServer with an empty value; save() tells
    // the two apart.
    QTest::newRow("the host emptied: ErpServer removed")
        << iniWith("ErpServer=erp.plant.local") << QStringList{"", n, n, n, n, n}
        << QStringList{n, n, n, n} << n;
    // Four backslashes in the source are two in the INI text and one in the value read from it,
    // erpsrv\2019. A value that is refused must still reach the host field, or a person could not
    // clear it here.
    QTest::newRow("an ErpServer the grammar refuses, shown as written and emptied: removed")
        << iniWith("ErpServer=\"erpsrv\\\\2019\"") << QStringList{"", n, n, n, n, n}
        << QStringList{n, n, n, n} << n;
    QTest::newRow("a field emptied: its key removed")
        << iniWith("ADOQuery2.ConnectionString=DSN=Own-Queue") << QStringList{n, n, n, n, "", n}
        << QStringList{n, n, n, n} << n;
}

// Types the row's texts, saves once, and checks the message, the keys, the foreign lines, the file
// mode and the store. Then it opens a second editor on the same file to see that what was saved is
// read back the same.
void TestSettingsEditor::save()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, saved);
    QFETCH(QString, stored);

    f.writeIni(ini);
    SettingsEditor* editor = f.open();
    QStringList onScreen;
    for (int i = 0; i < typed.size(); ++i) {
        // isNull() and not isEmpty(): an empty string has to be typed, since that is how a row
        // clears a field.
        if (!typed.at(i).isNull())
            type(field(editor, Fields[i]), typed.at(i));
        // Taken after typing and for untouched fields as well, so that the reopened window can be
        // compared in both cases.
        onScreen << field(editor, Fields[i])->text();
    }
    click(editor, "saveButton");

    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown.at(0).kind, Kind::Information);
    QCOMPARE(f.messages.shown.at(0).text, QStringLiteral("設定已儲存。"));
    // Read through a fresh object, so the values come from the file and not from the editor's
    // memory. The other layers are left empty.
    const ConnectionSettings settings(f.ini, QString(), QString());
    // In the order of the saved column; the two must change together.
    const QString keys[] = {ConnectionSettings::ErpKey, ConnectionSettings::ErpServerKey,
                            ConnectionSettings::PrintQueueKey,
                            ConnectionSettings::ProductMasterKey};
    // own() gives an optional, so an absent key (nullopt) and a key with an empty value compare as
    // different. A removed key must be really gone.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(settings.own(keys[i]),
                 saved.at(i).isNull() ? std::nullopt : std::optional<QString>(saved.at(i)));
    QVERIFY(f.iniText().contains(QLatin1String("Note=kept by hand")));
    QVERIFY(f.iniText().contains(QLatin1String("[Station]\nWindow=1")));
#ifdef Q_OS_WIN
    // No owner-only mode on Windows: the file is private by its place in the user's profile.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QCOMPARE(QFile::permissions(f.ini) & owner, owner);
#else
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Where none of the four keys is expected, saving may have left the file as the fixture made
    // it, and its mode says nothing about the editor.
    if (saved != QStringList{QString(), QString(), QString(), QString()})
        QCOMPARE(QFile::permissions(f.ini) & others, QFileDevice::Permissions());
#endif
    QVERIFY2(stored.isNull() || !f.iniText().contains(stored), "the password left in the file");
    // A row without a stored password expects an empty result here, which an absent entry gives
    // through value_or().
    const std::optional<QString> inStore = f.store.read(CredentialStore::ErpPasswordKey);
    QCOMPARE(inStore.value_or(QString()), stored.isNull() ? QString() : stored);

    // What was on screen comes back, the password field empty; a field emptied shows what
    // is beneath it.
    editor = f.open();
    // A password in the store is not shown again. In the hand-written row this entry held
    // Hand-Written-1 before saving, and the field must be empty now that the password has moved.
    onScreen[3] = QString();
    for (int i = 0; i < typed.size(); ++i) {
        // Fields that were typed empty are left out, because a default may show there: the emptied
        // print queue falls back to DSN=Label-Acess.
        if (typed.at(i).isNull() || !typed.at(i).isEmpty())
            QCOMPARE(field(editor, Fields[i])->text(), onScreen.at(i));
    }
}

// Each row has one bad host or port and a fragment of the message that must name the trouble.
void TestSettingsEditor::refused_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");

    // The message has to point at the server address, the field that is missing, and not at the
    // port that was typed.
    QTest::newRow("port without host") << ""
                                       << "1433"
                                       << "伺服器位址";
    // The text is a number, so this row tests the range and not the parsing.
    QTest::newRow("port out of range") << "erp"
                                       << "0"
                                       << "連接埠";
    // Put into a connection string as it is, this host would end a braced value at the } and add a
    // setting of its own after the semicolon.
    QTest::newRow("host closing the braces") << "erp};Encryption=off"
                                             << ""
                                             << "主機名稱、IPv4 或 IPv6 位址";
    QTest::newRow("host with a space") << "erp plant"
                                       << ""
                                       << "主機名稱、IPv4 或 IPv6 位址";
}

// One bad field must hold back the whole save. A good password and a good print queue are typed
// beside it, and neither may be written.
void TestSettingsEditor::refused()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, message);

    SettingsEditor* editor = f.open();
    type(field(editor, "erpHost"), host);
    type(field(editor, "erpPort"), port);
    type(field(editor, "erpPassword"), QStringLiteral("S3cret;pw}x"));
    type(field(editor, "queueSetting"), QStringLiteral("DSN=Other"));
    click(editor, "saveButton");

    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown.at(0).kind, Kind::Error);
    QVERIFY2(f.messages.shown.at(0).text.contains(message),
             qPrintable(f.messages.shown.at(0).text));
    // The test writes no INI beforehand, so a file here could only come from the refused save.
    QVERIFY(!QFile::exists(f.ini));
    // The password was acceptable in itself; it must not reach the store ahead of settings that
    // are then refused.
    QVERIFY(!f.store.read(CredentialStore::ErpPasswordKey));
}

// One editor stays open through three saves and a removal, so the steps depend on their order:
// each starts from the password that the one before left in the store.
void TestSettingsEditor::passwordKeptReplacedRemoved()
{
    SettingsEditor* editor = f.open();
    QLineEdit* password = field(editor, "erpPassword");
    const auto saveWith = [&](const QString& typed) {
        if (!typed.isEmpty())
            type(password, typed);
        click(editor, "saveButton");
        return f.store.read(CredentialStore::ErpPasswordKey).value_or(QStringLiteral("<none>"));
    };
    QCOMPARE(saveWith(QStringLiteral("S3cret;pw}x")), QStringLiteral("S3cret;pw}x"));
    // The field must be cleared after saving, since an empty field is what means "keep the stored
    // password" in the next save.
    QVERIFY(password->text().isEmpty());
    QVERIFY(f.label("erpPasswordState").contains(QStringLiteral("已有密碼")));
    QCOMPARE(saveWith(QString()), QStringLiteral("S3cret;pw}x"));
    QCOMPARE(saveWith(QStringLiteral("Second-Pass-2")), QStringLiteral("Second-Pass-2"));

    click(editor, "erpRemovePassword");
    QVERIFY(!f.store.read(CredentialStore::ErpPasswordKey));
    QVERIFY(f.label("erpPasswordState").contains(QStringLiteral("尚未儲存密碼")));
    // Three saves and one removal, one message each.
    QCOMPARE(f.messages.shown.size(), 4);
    QCOMPARE(f.messages.shown.last().text, QStringLiteral("已自憑證儲存區移除 ERP 密碼。"));
    // Passwords alone were edited, so none of the saves had a reason to create the INI file.
    QVERIFY(!QFile::exists(f.ini));
}

// Rows that expect no question still carry the answer Cancel: should one be asked after all, the
// window would stay open and the closed check would fail as well.
void TestSettingsEditor::closingWithUnsavedChanges_data()
{
    using Answer = EditorMessages::Answer;
    QTest::addColumn<QString>("typed"); // into the print queue's field; null: nothing
    QTest::addColumn<QString>("host");  // typed into the ERP host's field; null: nothing
    QTest::addColumn<bool>("scanner");  // the scanner-mode box toggled
    QTest::addColumn<bool>("closeBox"); // closed by the title bar instead of Esc
    QTest::addColumn<Answer>("answer"); // to the question, when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("written"); // the print queue's key afterwards; null: none

    QTest::newRow("nothing typed: closes without asking")
        << QString() << QString() << false << false << Answer::Cancel << false << true << QString();
    // The typed text equals the default already shown. What counts is whether the text differs
    // from what was loaded, not whether the field was touched.
    QTest::newRow("typed, then the same text again: nothing to save")
        << "DSN=Label-Acess" << QString() << false << false << Answer::Cancel << false << true
        << QString();
    QTest::newRow("typed, save: written, closed")
        << "DSN=Other-Queue" << QString() << false << false << Answer::Save << true << true
        << "DSN=Other-Queue";
    QTest::newRow("typed, discard: closed, nothing written")
        << "DSN=Other-Queue" << QString() << false << false << Answer::Discard << true << true
        << QString();
    QTest::newRow("typed, cancel: stays open with the text")
        << "DSN=Other-Queue" << QString() << false << false << Answer::Cancel << true << false
        << QString();
    QTest::newRow("typed, closed by the title bar, cancel: stays open")
        << "DSN=Other-Queue" << QString() << false << true << Answer::Cancel << true << false
        << QString();
    // Save is the answer, but the host with a space is refused. The window must not close then, or
    // the typed text would be lost without having been saved.
    QTest::newRow("typed, save refused (a bad host): stays open, nothing written")
        << "DSN=Other-Queue"
        << "erp plant" << false << false << Answer::Save << true << false << QString();
    // The box alone counts as a change, with no text field touched.
    QTest::newRow("scanner mode toggled, discard: asked, closed")
        << QString() << QString() << true << false << Answer::Discard << true << true << QString();
}

void TestSettingsEditor::closingWithUnsavedChanges()
{
    QFETCH(QString, typed);
    QFETCH(QString, host);
    QFETCH(bool, scanner);
    QFETCH(bool, closeBox);
    QFETCH(EditorMessages::Answer, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    QFETCH(QString, written);

    SettingsEditor* editor = f.open();
    editor->show();
    // The key press and the visibility check below need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    if (!typed.isNull())
        type(field(editor, "queueSetting"), typed);
    if (!host.isNull())
        type(field(editor, "erpHost"), host);
    if (scanner)
        editor->findChild<QCheckBox*>(QStringLiteral("scannerMode"))->click();
    // Set before closing, because the question is asked and answered while the close is still
    // under way.
    f.messages.answers = {answer};
    // Esc and the title bar are separate ways into closing, and both must come to the same
    // question.
    if (closeBox)
        editor->close();
    else
        QTest::keyClick(editor, Qt::Key_Escape);

    QCOMPARE(f.messages.asked.size(), asked ? 1 : 0);
    // The recorder keeps title and text as one string with a blank between.
    if (asked)
        QCOMPARE(f.messages.asked.first(),
                 QStringLiteral("連線設定 設定已修改，尚未儲存。要先儲存再關閉嗎？"));
    QCOMPARE(editor->isVisible(), !closed);
    // Cancelling, or a refused save, must keep the person's text in the field.
    if (!closed)
        QCOMPARE(field(editor, "queueSetting")->text(), typed);
    QCOMPARE(ConnectionSettings(f.ini, QString(), QString())
                 .own(ConnectionSettings::PrintQueueKey)
                 .value_or(QString()),
             written);
    // Rows that keep the window open end here. hide() sends no close event, so the question isn't
    // asked a second time.
    editor->hide();
}

void TestSettingsEditor::realMessageBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");    // as shown, one per block
    QTest::addColumn<QList<bool>>("indented"); // per block

    QTest::newRow("one line") << "結果：未通過。" << QStringList{"結果：未通過。"}
                              << QList<bool>{false};
    // The markup characters must appear as typed instead of being taken for tags. The leading
    // blanks and the tab are dropped from the text and become a margin: "    \tIs the server
    // running?" is shown as "Is the server running?" in an indented block.
    QTest::newRow("a driver's message with markup characters and a tab, indented")
        << "無法連線：\n    could not connect to <erp> & \"A01\"\n    \tIs the server running?\n"
           "結果：未通過。"
        << QStringList{"無法連線：", "could not connect to <erp> & \"A01\"",
                       "Is the server running?", "結果：未通過。"}
        << QList<bool>{false, true, true, false};
}

// Uses the real message box in place of the recorder, and reads its text back as a document,
// because the box is given HTML and the raw string would not show what a person sees.
void TestSettingsEditor::realMessageBox()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QList<bool>, indented);

    QString title;
    QTextDocument shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // show() blocks until the box is closed, so the look at it must be queued beforehand; it runs
    // inside the box's own event loop. What it finds is copied out, since the box is not there to
    // ask afterwards.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        shown.setHtml(box->text());
        icon = box->icon();
        // Return presses the default button. Without it show() would not come back.
        QTest::keyClick(box, Qt::Key_Return);
    });
    MessageBoxMessages().show(Kind::Error, QStringLiteral("連線測試"), text);
    QCOMPARE(title, QStringLiteral("連線測試"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(shown.toPlainText(), lines.join(QLatin1Char('\n')));
    // Blocks are matched by number, so the indented list needs one entry for each line. Only
    // whether there is a margin counts, not how wide it is.
    for (int i = 0; i < indented.size(); ++i)
        QCOMPARE(shown.findBlockByNumber(i).blockFormat().leftMargin() > 0, indented.at(i));
}

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestSettingsEditor)
#include "tst_settingseditor.moc"
