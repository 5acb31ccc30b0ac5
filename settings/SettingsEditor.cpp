/*
 * Edits one settings file through a dialog that keeps the widgets, the settings object behind them
 * and the texts load() last put into the fields. load() fills the widgets from the file's own
 * values and the layer beneath, then records those texts as the baseline. changed() compares with
 * that baseline, and save() and reject() rest on it. Connection tests and the trial import take a
 * copy of the settings built from the screen, so they see unsaved text without writing it. A
 * successful save() ends in load(), which sets a new baseline.
 */
#include "SettingsEditor.h"

#include "CheckReport.h"
#include "DatabaseFailure.h"
#include "ErpServer.h"
#include "ErpSetting.h"
#include "ShownText.h"
#include "ui_SettingsEditor.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QIntValidator>
#include <QLayout>

namespace {

const QString Title = QStringLiteral("連線設定");
const QString TestTitle = QStringLiteral("連線測試");
const QString StoreFailed = QStringLiteral("無法使用系統的憑證儲存區");

QString where(SettingSource source)
{
    switch (source) {
    case SettingSource::User:
        return QStringLiteral("使用者設定檔");
    case SettingSource::Machine:
        return QStringLiteral("全機設定檔");
    case SettingSource::MachineRegistry:
        return QStringLiteral("全機登錄機碼");
    case SettingSource::Default:
        break;
    }
    return QStringLiteral("預設值");
}

// The ERP value can be put together from two layers, the string from one and the server from
// another, so a second source is named when a server key is set somewhere.
QString sourceText(const ConnectionSettings& settings, const QString& key)
{
    QString text = QStringLiteral("來源：%1").arg(where(settings.source(key)));
    if (key == ConnectionSettings::ErpKey &&
        settings.source(ConnectionSettings::ErpServerKey) != SettingSource::Default)
        text += QStringLiteral("，伺服器取自%1（%2）")
                    .arg(where(settings.source(ConnectionSettings::ErpServerKey)),
                         ConnectionSettings::ErpServerKey);
    return text;
}

const QString HintTip = QStringLiteral("淡色的是下層設定的值，只是提示：欄位空白即沿用，"
                                       "不會寫入此設定檔。");

// The server as one text: host "erpsrv" and port "1433" give "erpsrv,1433", the host alone gives
// "erpsrv". Without a host the result is empty and the port is dropped, which is why validate()
// refuses a port alone.
QString serverText(const ServerAddress& address)
{
    if (address.host.isEmpty())
        return {};
    return address.port.isEmpty() ? address.host : address.host + u',' + address.port;
}

// A field: its own value, else the value beneath as a hint; the built-in default, which no
// file holds, is filled in to be edited from.
void showField(QLineEdit* field, const std::optional<QString>& own, const QString& beneath,
               bool beneathIsDefault)
{
    // An own value counts even when it is empty: the field then stays blank and shows no hint,
    // because the file does hold something for it.
    field->setText(own ? *own : beneathIsDefault ? beneath : QString());
    field->setPlaceholderText(own || beneathIsDefault ? QString() : beneath);
    field->setToolTip(field->placeholderText().isEmpty() ? QString() : HintTip);
}

} // namespace

// m_busy is declared before m_store in the class, so it exists when the store is given its address
// and is destroyed after the store.
SettingsEditor::SettingsEditor(ConnectionSettings settings, CredentialStore store,
                               EditorMessages& messages, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SettingsEditor>()),
      m_settings(std::move(settings)), m_store(store.shownBy(&m_busy)), m_messages(messages)
{
    m_ui->setupUi(this);
    if (m_settings.editsMachine()) {
        setWindowTitle(windowTitle() + QStringLiteral("（全機）"));
        m_ui->erpPassword->setEnabled(false);
        m_ui->erpPassword->setPlaceholderText(QString());
        m_ui->erpRemovePassword->hide();
    }
    // The validator only limits typing. An unfinished entry such as "0", or text that load() puts
    // in, can still stand in the field, so validate() checks the port again.
    m_ui->erpPort->setValidator(new QIntValidator(1, 65535, m_ui->erpPort));
    connect(m_ui->erpRest, &QLineEdit::textChanged, this, &SettingsEditor::updateServerFields);
    connect(m_ui->saveButton, &QPushButton::clicked, this, &SettingsEditor::save);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->erpRemovePassword, &QPushButton::clicked, this, &SettingsEditor::removePassword);
    connect(m_ui->erpTest, &QPushButton::clicked, this, &SettingsEditor::testErp);
    connect(m_ui->queueTest, &QPushButton::clicked, this, &SettingsEditor::testPrintQueue);
    connect(m_ui->masterTest, &QPushButton::clicked, this, &SettingsEditor::testProductMaster);
    m_ui->waitNotice->hide();
    m_busy.setNotice([this](const WaitSubject& subject) {
        m_ui->waitNotice->setText(
            subject.source.isEmpty() ? QString()
                                     : QStringLiteral("連線測試：%1").arg(WaitNoticeText(subject)));
        m_ui->waitNotice->setVisible(!subject.source.isEmpty());
    });
    // The section calls this at each trial, so the trial works on the texts of that moment and not
    // on those present when the dialog was built.
    m_ui->trialImport->setSettings(
        [this] { return TrialSettings::from(onScreen(), passwordOnScreen()); });
    // The texts must be in place before the window takes its size from them.
    load();
    adjustSize();
}

// Defined here, where ui_SettingsEditor.h makes Ui::SettingsEditor a complete type; unique_ptr
// needs that to delete it, and the header only declares the class.
SettingsEditor::~SettingsEditor() = default;

bool SettingsEditor::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    switch (event->type()) {
    // The wrapped height can change when the window first appears, when a label's text changes the
    // layout, and when a new width wraps the lines differently.
    case QEvent::Show:
    case QEvent::LayoutRequest:
    case QEvent::Resize:
        fitHeight();
        break;
    default:
        break;
    }
    return handled;
}

// Qt gives a window its minimum and first size without asking the word-wrapped labels how
// high they are at the window's real width, so a label could get fewer lines than its text
// needs. The minimum height follows what the content needs at the current width; raising
// it also makes the window taller.
void SettingsEditor::fitHeight()
{
    QLayout* content = layout();
    if (!content || !content->hasHeightForWidth())
        return;
    const int needed =
        qMax(content->totalMinimumSize().height(), content->totalHeightForWidth(width()));
    // Setting the minimum can itself cause a resize or layout event and lead back here; the
    // comparison ends that loop once the height agrees. The minimum also falls again: a need that
    // drops from 480 to 420 sets 420, though the window keeps its height.
    if (needed != minimumHeight())
        setMinimumHeight(needed);
}

void SettingsEditor::load()
{
    const QString path = QDir::toNativeSeparators(m_settings.path());
    m_ui->iniPath->setText(
        m_settings.editsMachine()
            ? QStringLiteral("全機設定檔：%1（本機所有使用者共用，不可寫入密碼）").arg(path)
            : QStringLiteral("設定檔：%1\n全機設定檔：%2")
                  .arg(path, QDir::toNativeSeparators(m_settings.machinePath())));
    m_ui->settingsProblem->setText(m_settings.problem());
    m_ui->settingsProblem->setVisible(!m_settings.problem().isEmpty());

    // The values that would hold without this file's own: they supply the hints, and their source
    // tells a built-in default, which is filled in, from a value that is only hinted at.
    const ConnectionSettings beneath = m_settings.inherited();
    const auto isDefault = [&beneath](const QString& key) {
        return beneath.source(key) == SettingSource::Default;
    };
    const std::optional<QString> ownErp = m_settings.own(ConnectionSettings::ErpKey);
    const ErpSetting own = ErpSetting::split(ownErp.value_or(QString()));
    const ErpSetting under =
        ErpSetting::split(beneath.connectionString(ConnectionSettings::ErpKey));
    // A server inside the file's own ERP string goes before the separate server key, which is
    // looked at only when the string names no host.
    ServerAddress server{own.host, own.port};
    if (server.host.isEmpty()) {
        // An ErpServer the grammar refuses is shown as written, so that emptying it removes it.
        const QString erpServer =
            m_settings.own(ConnectionSettings::ErpServerKey).value_or(QString());
        const ErpServer parsed = ErpServer::parse(erpServer);
        // A refused text is divided at its first comma: "x,1,2" would show host "x" and port
        // "1,2".
        server = parsed.problem.isEmpty()
                     ? parsed.address
                     : ServerAddress{erpServer.section(QLatin1Char(','), 0, 0).trimmed(),
                                     erpServer.section(QLatin1Char(','), 1).trimmed()};
    }
    // Remembered for erpOwnValues(), which must know whether the file had an ERP string even after
    // the user has emptied the field.
    m_ownErpString = ownErp.has_value();
    m_ui->erpHost->setText(server.host);
    m_ui->erpHost->setPlaceholderText(under.host);
    m_ui->erpPort->setText(server.port);
    m_ui->erpPort->setPlaceholderText(under.port);
    // Only the remainder is shown here, since the server and the password have been moved to their
    // own fields.
    showField(m_ui->erpRest, ownErp ? std::optional<QString>(own.rest) : std::nullopt, under.rest,
              isDefault(ConnectionSettings::ErpKey));
    // A password found in the file is put into the masked field, so that the next save() finds it
    // there and writes it to the credential store like a typed one.
    m_ui->erpPassword->setText(m_settings.editsMachine() ? QString()
                                                         : own.password.value_or(QString()));
    // Set for the machine-wide file too: it makes erpEdited() true, so that save() rewrites the
    // ERP row without the password even if nothing was typed.
    m_passwordInIni = own.password.has_value();
    showField(m_ui->queueSetting, m_settings.own(ConnectionSettings::PrintQueueKey),
              beneath.connectionString(ConnectionSettings::PrintQueueKey),
              isDefault(ConnectionSettings::PrintQueueKey));
    showField(m_ui->masterSetting, m_settings.own(ConnectionSettings::ProductMasterKey),
              beneath.connectionString(ConnectionSettings::ProductMasterKey),
              isDefault(ConnectionSettings::ProductMasterKey));
    for (QLineEdit* hinted : {m_ui->erpHost, m_ui->erpPort})
        hinted->setToolTip(hinted->placeholderText().isEmpty() ? QString() : HintTip);
    m_ui->erpSource->setText(sourceText(m_settings, ConnectionSettings::ErpKey));
    m_ui->queueSource->setText(sourceText(m_settings, ConnectionSettings::PrintQueueKey));
    m_ui->masterSource->setText(sourceText(m_settings, ConnectionSettings::ProductMasterKey));
    m_ui->scannerMode->setChecked(m_settings.scannerMode());
    m_ui->scannerSource->setText(
        QStringLiteral("來源：%1").arg(where(m_settings.scannerModeSource())));
    // The baseline is taken after all fields are filled; a field filled later would differ from
    // its recorded text.
    m_loaded.clear();
    for (QLineEdit* field : {m_ui->erpHost, m_ui->erpPort, m_ui->erpRest, m_ui->erpPassword,
                             m_ui->queueSetting, m_ui->masterSetting}) {
        field->setModified(false);
        m_loaded.insert(field, field->text());
    }
    // Called directly because textChanged is not emitted when the rest is set to the text it
    // already had.
    updateServerFields();
    showPasswordState();
}

void SettingsEditor::showPasswordState()
{
    QString state;
    // For the machine-wide file the credential store is not asked at all.
    if (m_settings.editsMachine()) {
        state = QStringLiteral("ERP 密碼不存入全機設定：每位使用者以自己的帳號執行本編輯器輸入"
                               "密碼，存於自己的憑證儲存區。");
        if (m_passwordInIni)
            state += QStringLiteral("\n全機設定檔中寫有明文密碼：儲存時會自設定檔刪除。");
        m_ui->erpPasswordState->setText(state);
        return;
    }
    // A store that fails becomes a line of text here, not a message box, so the editor still opens
    // and the other settings can be edited.
    try {
        state = m_store.read(CredentialStore::ErpPasswordKey)
                    ? QStringLiteral("系統的憑證儲存區中已有密碼。")
                    : QStringLiteral("尚未儲存密碼。");
    } catch (const CredentialStoreFailure& failure) {
        state = QStringLiteral("%1，密碼無法儲存：%2").arg(StoreFailed, failure.message());
    }
    if (m_passwordInIni)
        state += QStringLiteral("\n設定檔中寫有明文密碼：儲存時會移入憑證儲存區，並自設定檔刪除。");
    m_ui->erpPasswordState->setText(state);
}

void SettingsEditor::updateServerFields()
{
    const bool server = !ErpSetting::isSqlite(m_ui->erpRest->text());
    m_ui->erpHost->setEnabled(server);
    m_ui->erpPort->setEnabled(server);
}

bool SettingsEditor::changed(const QLineEdit* field) const
{
    // Both conditions are needed: the modified flag leaves out text set by the program, and the
    // comparison leaves out text typed and then put back. Changing "A01" to "A02" and back to
    // "A01" counts as no change.
    return field->isModified() && field->text() != m_loaded.value(field);
}

bool SettingsEditor::erpEdited() const
{
    // The password field is not asked, since what is typed there goes to the credential store and
    // does not touch the ERP row.
    return m_passwordInIni || changed(m_ui->erpHost) || changed(m_ui->erpPort) ||
           changed(m_ui->erpRest);
}

// The ERP row as the file would hold it: the rest as the user's own string when the file
// had one or it was edited, the server typed into it; else no string of its own, and the
// server typed as ErpServer.
ConnectionSettings::OwnValues SettingsEditor::erpOwnValues() const
{
    const QString host = m_ui->erpHost->text().trimmed();
    const QString port = m_ui->erpPort->text().trimmed();
    const QString rest = m_ui->erpRest->text().trimmed();
    const auto value = [](const QString& text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    if (ErpSetting::isSqlite(rest))
        return {{ConnectionSettings::ErpKey, rest}};
    // A default or inherited string that was not edited ends here, so it is not copied into the
    // file. Host "erpsrv" with port "1433" is then kept as "erpsrv,1433" under the server key, and
    // an empty host leaves that key without a value.
    if (rest.isEmpty() || !(m_ownErpString || changed(m_ui->erpRest)))
        return {{ConnectionSettings::ErpKey, std::nullopt},
                {ConnectionSettings::ErpServerKey, value(serverText({host, port}))}};
    // The server now stands inside the string, so the separate key is given no value; save()
    // clears it if the file has one, and the server is kept in one place only.
    return {{ConnectionSettings::ErpKey, value(ErpSetting{host, port, rest, {}}.join())},
            {ConnectionSettings::ErpServerKey, std::nullopt}};
}

// Leaves m_settings as it is and returns a copy with the values on screen; an empty field becomes
// "no own value", so what lies beneath takes effect.
ConnectionSettings SettingsEditor::onScreen() const
{
    ConnectionSettings::OwnValues values = erpOwnValues();
    for (const auto& [key, field] :
         {std::pair{ConnectionSettings::PrintQueueKey, m_ui->queueSetting},
          std::pair{ConnectionSettings::ProductMasterKey, m_ui->masterSetting}}) {
        const QString text = field->text().trimmed();
        values.insert(key, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    }
    return m_settings.withOwn(values);
}

DataSource::PasswordSource SettingsEditor::passwordOnScreen() const
{
    const QString typed = m_settings.editsMachine() ? QString() : m_ui->erpPassword->text();
    // The function returned holds copies of the typed text and the store, so it reads no widget
    // when it is called later. The store is asked only if nothing was typed.
    const CredentialStore store = m_store;
    return [typed, store]() -> std::optional<QString> {
        if (!typed.isEmpty())
            return typed;
        return store.read(CredentialStore::ErpPasswordKey);
    };
}

bool SettingsEditor::validate()
{
    // The server fields are disabled for SQLite and their texts are not used, so whatever is left
    // in them must not block a save or a test.
    if (ErpSetting::isSqlite(m_ui->erpRest->text()))
        return true;
    if (!m_ui->erpPort->text().isEmpty() && !m_ui->erpPort->hasAcceptableInput()) {
        error(QStringLiteral("ERP 連接埠須為 1 到 65535 之間的數字。"));
        return false;
    }
    if (!m_ui->erpPort->text().isEmpty() && m_ui->erpHost->text().trimmed().isEmpty()) {
        error(QStringLiteral("已填連接埠，請一併填入 ERP 伺服器位址。"));
        return false;
    }
    const QString host = m_ui->erpHost->text().trimmed();
    if (!host.isEmpty() && !isServerName(host)) {
        error(QStringLiteral("ERP 伺服器位址須為主機名稱、IPv4 或 IPv6 位址，具名執行個體寫在"
                             "「\\」之後（erpsrv\\SQL2019）：「%1」。")
                  .arg(ShownExcerpt(host, 80)));
        return false;
    }
    // Reads the server back from the ERP string as it would take effect. If a typed host does not
    // come out again, the string did not accept it, for instance because it already names another
    // server, and saving would store a host that is not used.
    const OdbcString erp =
        OdbcString::parse(onScreen().connectionString(ConnectionSettings::ErpKey));
    if (!host.isEmpty() && serverAddress(erp).host != host) {
        error(QStringLiteral("「其他連線設定」沿用的連線字串不接受另填的伺服器（它已指定伺服器，"
                             "或是資料來源名稱）：請在「其他連線設定」填入完整的連線字串。"));
        return false;
    }
    return true;
}

bool SettingsEditor::save()
{
    if (!validate())
        return false;
    const QString password = m_settings.editsMachine() ? QString() : m_ui->erpPassword->text();
    // The password goes first because it may have come from the file itself: the copy in the file
    // is removed only after the store has taken it, so a failing store does not lose it.
    if (!password.isEmpty()) {
        try {
            m_store.write(CredentialStore::ErpPasswordKey, password);
        } catch (const CredentialStoreFailure& failure) {
            error(QStringLiteral("%1，ERP 密碼沒有儲存，設定也沒有寫入。\n%2")
                      .arg(StoreFailed, failure.message()));
            return false;
        }
    }
    try {
        // Collects only what was edited; keys missing from this map are left untouched in the
        // file.
        ConnectionSettings::OwnValues values;
        if (erpEdited())
            values = erpOwnValues();
        if (changed(m_ui->queueSetting))
            values.insert(ConnectionSettings::PrintQueueKey, m_ui->queueSetting->text());
        if (changed(m_ui->masterSetting))
            values.insert(ConnectionSettings::ProductMasterKey, m_ui->masterSetting->text());
        if (m_ui->scannerMode->isChecked() != m_settings.scannerMode())
            values.insert(ConnectionSettings::ScannerModeKey, m_ui->scannerMode->isChecked()
                                                                  ? QStringLiteral("true")
                                                                  : QStringLiteral("false"));
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            // No value for a key the file lacks is skipped, so nothing is written for it. No value
            // for a key it has is passed on as empty text, which removes the key.
            if (it.value() || m_settings.contains(it.key()))
                m_settings.setConnectionString(it.key(), it.value().value_or(QString()).trimmed());
        }
    } catch (const Failure& failure) {
        // Keys handled before the failure have already been set. load() is not reached, so the
        // typed texts stay on screen and still count as changed for another try.
        error(QStringLiteral("設定沒有完全寫入。\n%1").arg(failure.message()));
        return false;
    }
    // Reads everything back, which empties the password field once the file holds no password, and
    // refreshes the sources and the baseline.
    load();
    m_messages.show(EditorMessages::Kind::Information, Title, QStringLiteral("設定已儲存。"));
    return true;
}

bool SettingsEditor::hasUnsavedChanges() const
{
    if (m_ui->scannerMode->isChecked() != m_settings.scannerMode())
        return true;
    // The password field is among these, so a typed password counts as unsaved. One that load()
    // took from the file does not, though save() would move it.
    for (auto it = m_loaded.constBegin(); it != m_loaded.constEnd(); ++it) {
        if (changed(it.key()))
            return true;
    }
    return false;
}

void SettingsEditor::reject()
{
    if (hasUnsavedChanges()) {
        switch (m_messages.askToSave(Title,
                                     QStringLiteral("設定已修改，尚未儲存。要先儲存再關閉嗎？"))) {
        case EditorMessages::Answer::Save:
            // A refused or failed save has already shown its reason; returning keeps the window
            // open with the texts.
            if (!save())
                return;
            break;
        case EditorMessages::Answer::Discard:
            break;
        case EditorMessages::Answer::Cancel:
            return;
        }
    }
    QDialog::reject();
}

void SettingsEditor::removePassword()
{
    try {
        m_store.remove(CredentialStore::ErpPasswordKey);
    } catch (const CredentialStoreFailure& failure) {
        error(QStringLiteral("%1，密碼沒有移除。\n%2").arg(StoreFailed, failure.message()));
        return;
    }
    // A password found in the file stays in the field: if it were cleared, the next save() would
    // delete it from the file without storing it anywhere. Otherwise the field is emptied, so that
    // a later save() does not store the removed password again.
    if (!m_passwordInIni)
        m_ui->erpPassword->clear();
    showPasswordState();
    m_messages.show(EditorMessages::Kind::Information, Title,
                    QStringLiteral("已自憑證儲存區移除 ERP 密碼。"));
}

void SettingsEditor::testErp()
{
    // Only the ERP test validates first, because the server fields it checks belong to the ERP
    // alone. The other two tests pass an empty password source.
    if (validate())
        runCheck(ConnectionSettings::ErpKey, StationTables::Orders, passwordOnScreen());
}

void SettingsEditor::testPrintQueue()
{
    runCheck(ConnectionSettings::PrintQueueKey, StationTables::PrintQueue, {});
}

void SettingsEditor::testProductMaster()
{
    runCheck(ConnectionSettings::ProductMasterKey, StationTables::ProductMaster, {});
}

void SettingsEditor::runCheck(const QString& key, const TableUse& table,
                              const DataSource::PasswordSource& password)
{
    const ConnectionSettings settings = onScreen();
    // Checked before any connection is tried: with an unusable settings file the values on screen
    // would not be what the station uses.
    if (!settings.problem().isEmpty()) {
        m_messages.show(EditorMessages::Kind::Error, TestTitle,
                        FailureMessageText(settings.problem()));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ConnectionCheckResult result =
        CheckConnection(settings.dataSourceSetting(key), table, password, &m_busy);
    // The normal cursor is back before the report opens, because show() is modal and the wait
    // cursor would otherwise stay over it.
    QApplication::restoreOverrideCursor();
    m_messages.show(result.passed() ? EditorMessages::Kind::Information
                                    : EditorMessages::Kind::Error,
                    TestTitle, CheckReport(table.source.shown, result));
}

void SettingsEditor::error(const QString& text)
{
    m_messages.show(EditorMessages::Kind::Error, Title, text);
}
