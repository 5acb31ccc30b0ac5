#pragma once

#include "BusyIndicator.h"
#include "ConnectionCheck.h"
#include "ConnectionSettings.h"
#include "CredentialStore.h"
#include "EditorMessages.h"

#include <QDialog>
#include <QHash>
#include <memory>

class QLineEdit;

namespace Ui {
class SettingsEditor;
}

/// The settings editor: shows the three connection settings of the file it edits, with the
/// ERP's server host and port in fields of their own, and the ERP password in a masked field
/// that goes to the credential store only, never to the INI file.
///
/// A field shows the file's own value. Where the file has none, a value from beneath (the
/// machine-wide file or registry key under the user's file) is shown as a hint (placeholder
/// text) and is never copied into the file; a built-in default, which no file holds, is
/// filled in to be edited from. Beside each setting it shows where the value in effect comes
/// from (for the ERP also where a server put in by "ErpServer" comes from), and above them
/// why a settings file cannot be used, when one cannot.
///
/// On ConnectionSettings::machineWide() it edits the machine-wide file: the password field is
/// off (the ERP password stays per user) and a password written into that file by hand is
/// removed from it on save, never stored.
///
/// Save writes the password first, when one was typed; if the credential store does not
/// answer, it says so and writes nothing at all. It then writes only the fields whose text
/// the user changed; a field left empty removes its key. The ERP row: when the file has an
/// ERP string of its own, or its rest was edited, the string is written with "Server" only
/// when a host was typed; otherwise the host and port typed go to the file's "ErpServer"
/// and no ERP string is written. An empty password field keeps the stored password;
/// "移除已儲存的密碼" removes it at once.
///
/// Closing the window (its close button, the title bar's or Esc) with text typed and not
/// saved asks whether to save it first: save (closing only when the save succeeded), discard,
/// or cancel (the window stays, with what was typed).
///
/// Each "測試連線" runs CheckConnection with what is on screen, saved or not, resolved as the
/// station would resolve it (for the ERP the typed password, else the stored one), writes
/// nothing, and shows one report; a settings file that cannot be used ends it with the
/// station's message.
/// The check's database work runs on the data source's own thread; while it waits, the
/// editor paints, shows a busy cursor and swallows input (BusyIndicator). All messages go
/// through `messages`.
///
/// The station group's "掃描器模式" shows ScannerMode as it is in effect, and where it comes
/// from; save writes it ("true" or "false") to the file only when it was changed.
/// While a connection test has waited BusyIndicator::NoticeDelayMs, a line above the buttons
/// says what it waits for (the data source tested, or the credential store) and for how long
/// at most; it empties when the answer comes.
///
/// The window is never lower than its content needs at its current width: the word-wrapped
/// texts (the password state above all, which changes after save and remove) keep all their
/// lines when the text changes or the window is resized.
class SettingsEditor : public QDialog
{
    Q_OBJECT

public:
    SettingsEditor(ConnectionSettings settings, CredentialStore store, EditorMessages& messages,
                   QWidget* parent = nullptr);
    ~SettingsEditor() override;

    /// Shows the stored settings and whether a password is stored, dropping any edits.
    void load();
    /// Saves; false when nothing was written (a refused value, a store or file that failed:
    /// the reason was shown).
    bool save();
    void removePassword();
    void testErp();
    void testPrintQueue();
    void testProductMaster();

    /// Whether a field holds text typed since the last load or save.
    bool hasUnsavedChanges() const;
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    void fitHeight();
    void showPasswordState();
    void updateServerFields();
    bool validate();
    bool changed(const QLineEdit* field) const;
    bool erpEdited() const;
    ConnectionSettings::OwnValues erpOwnValues() const;
    ConnectionSettings onScreen() const;
    DataSource::PasswordSource passwordOnScreen() const;
    void runCheck(const QString& key, const TableUse& table,
                  const DataSource::PasswordSource& password);
    void error(const QString& text);

    BusyIndicator m_busy;
    std::unique_ptr<Ui::SettingsEditor> m_ui;
    ConnectionSettings m_settings;
    CredentialStore m_store;
    EditorMessages& m_messages;
    bool m_passwordInIni = false;
    bool m_ownErpString = false;
    QHash<const QLineEdit*, QString> m_loaded; // each field's text as load() left it
};
