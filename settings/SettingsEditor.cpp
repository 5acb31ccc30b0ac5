#include "SettingsEditor.h"

#include "CheckReport.h"
#include "DatabaseFailure.h"
#include "ErpSetting.h"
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

} // namespace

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
    m_ui->erpPort->setValidator(new QIntValidator(1, 65535, m_ui->erpPort));
    connect(m_ui->erpRest, &QLineEdit::textChanged, this, &SettingsEditor::updateServerFields);
    connect(m_ui->saveButton, &QPushButton::clicked, this, &SettingsEditor::save);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->erpRemovePassword, &QPushButton::clicked, this, &SettingsEditor::removePassword);
    connect(m_ui->erpTest, &QPushButton::clicked, this, &SettingsEditor::testErp);
    connect(m_ui->queueTest, &QPushButton::clicked, this, &SettingsEditor::testPrintQueue);
    connect(m_ui->masterTest, &QPushButton::clicked, this, &SettingsEditor::testProductMaster);
    m_ui->trialImport->setSettings([this] {
        const QString typed = m_ui->erpPassword->text();
        const CredentialStore store = m_store;
        return TrialSettings{erpOnScreen(), m_ui->queueSetting->text().trimmed(),
                             m_ui->masterSetting->text().trimmed(),
                             [typed, store]() -> std::optional<QString> {
                                 if (!typed.isEmpty())
                                     return typed;
                                 return store.read(CredentialStore::ErpPasswordKey);
                             },
                             m_settings.bounds()};
    });
    load();
    adjustSize();
}

SettingsEditor::~SettingsEditor() = default;

bool SettingsEditor::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    switch (event->type()) {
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
    m_ui->erpSource->setText(sourceText(m_settings, ConnectionSettings::ErpKey));
    m_ui->queueSource->setText(sourceText(m_settings, ConnectionSettings::PrintQueueKey));
    m_ui->masterSource->setText(sourceText(m_settings, ConnectionSettings::ProductMasterKey));
    const ErpSetting erp =
        ErpSetting::split(m_settings.connectionString(ConnectionSettings::ErpKey));
    m_ui->erpHost->setText(erp.host);
    m_ui->erpPort->setText(erp.port);
    m_ui->erpRest->setText(erp.rest);
    m_ui->erpPassword->setText(m_settings.editsMachine() ? QString()
                                                         : erp.password.value_or(QString()));
    m_passwordInIni = erp.password.has_value();
    m_ui->queueSetting->setText(m_settings.connectionString(ConnectionSettings::PrintQueueKey));
    m_ui->masterSetting->setText(m_settings.connectionString(ConnectionSettings::ProductMasterKey));
    for (QLineEdit* field : {m_ui->erpHost, m_ui->erpPort, m_ui->erpRest, m_ui->erpPassword,
                             m_ui->queueSetting, m_ui->masterSetting})
        field->setModified(false);
    updateServerFields();
    showPasswordState();
}

void SettingsEditor::showPasswordState()
{
    QString state;
    if (m_settings.editsMachine()) {
        state = QStringLiteral("ERP 密碼不存入全機設定：每位使用者以自己的帳號執行本編輯器輸入"
                               "密碼，存於自己的憑證儲存區。");
        if (m_passwordInIni)
            state += QStringLiteral("\n全機設定檔中寫有明文密碼：儲存時會自設定檔刪除。");
        m_ui->erpPasswordState->setText(state);
        return;
    }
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

bool SettingsEditor::erpEdited() const
{
    return m_passwordInIni || m_ui->erpHost->isModified() || m_ui->erpPort->isModified() ||
           m_ui->erpRest->isModified();
}

QString SettingsEditor::erpOnScreen() const
{
    ErpSetting erp;
    erp.host = m_ui->erpHost->text();
    erp.port = m_ui->erpPort->text();
    erp.rest = m_ui->erpRest->text();
    return erp.join();
}

bool SettingsEditor::validate()
{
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
    return true;
}

void SettingsEditor::save()
{
    if (!validate())
        return;
    const QString password = m_settings.editsMachine() ? QString() : m_ui->erpPassword->text();
    if (!password.isEmpty()) {
        try {
            m_store.write(CredentialStore::ErpPasswordKey, password);
        } catch (const CredentialStoreFailure& failure) {
            error(QStringLiteral("%1，ERP 密碼沒有儲存，設定也沒有寫入。\n%2")
                      .arg(StoreFailed, failure.message()));
            return;
        }
    }
    try {
        if (erpEdited())
            m_settings.setConnectionString(ConnectionSettings::ErpKey, erpOnScreen());
        if (m_ui->queueSetting->isModified())
            m_settings.setConnectionString(ConnectionSettings::PrintQueueKey,
                                           m_ui->queueSetting->text().trimmed());
        if (m_ui->masterSetting->isModified())
            m_settings.setConnectionString(ConnectionSettings::ProductMasterKey,
                                           m_ui->masterSetting->text().trimmed());
    } catch (const Failure& failure) {
        error(QStringLiteral("設定沒有完全寫入。\n%1").arg(failure.message()));
        return;
    }
    load();
    m_messages.show(EditorMessages::Kind::Information, Title, QStringLiteral("設定已儲存。"));
}

void SettingsEditor::removePassword()
{
    try {
        m_store.remove(CredentialStore::ErpPasswordKey);
    } catch (const CredentialStoreFailure& failure) {
        error(QStringLiteral("%1，密碼沒有移除。\n%2").arg(StoreFailed, failure.message()));
        return;
    }
    if (!m_passwordInIni)
        m_ui->erpPassword->clear();
    showPasswordState();
    m_messages.show(EditorMessages::Kind::Information, Title,
                    QStringLiteral("已自憑證儲存區移除 ERP 密碼。"));
}

void SettingsEditor::testErp()
{
    const QString typed = m_ui->erpPassword->text();
    const CredentialStore store = m_store;
    runCheck(QStringLiteral("ADOQuery1（ERP 製令資料庫）"), erpOnScreen(), StationTables::Orders,
             [typed, store]() -> std::optional<QString> {
                 if (!typed.isEmpty())
                     return typed;
                 return store.read(CredentialStore::ErpPasswordKey);
             });
}

void SettingsEditor::testPrintQueue()
{
    runCheck(QStringLiteral("ADOQuery2（列印佇列）"), m_ui->queueSetting->text().trimmed(),
             StationTables::PrintQueue, {});
}

void SettingsEditor::testProductMaster()
{
    runCheck(QStringLiteral("ADOQuery3（產品主檔）"), m_ui->masterSetting->text().trimmed(),
             StationTables::ProductMaster, {});
}

void SettingsEditor::runCheck(const QString& dataSource, const QString& setting,
                              const TableUse& table, const DataSource::PasswordSource& password)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ConnectionCheckResult result = CheckConnection(setting, table, password, &m_busy);
    QApplication::restoreOverrideCursor();
    m_messages.show(result.passed() ? EditorMessages::Kind::Information
                                    : EditorMessages::Kind::Error,
                    TestTitle, CheckReport(dataSource, result));
}

void SettingsEditor::error(const QString& text)
{
    m_messages.show(EditorMessages::Kind::Error, Title, text);
}
