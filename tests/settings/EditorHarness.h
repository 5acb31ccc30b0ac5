#pragma once

// What the settings editor's tests share: a recording stand-in for the editor's messages,
// typing into its fields as a person does, and a capture of the program's own output.

#include "CredentialStore.h"
#include "EditorMessages.h"
#include "SettingsEditor.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QLineEdit;
class QWidget;

/// Records every message instead of showing it; answers questions from `answers`, in turn
/// (Cancel when none is left), recording each question in `asked`.
class RecordedMessages : public EditorMessages
{
public:
    struct Shown
    {
        Kind kind;
        QString title;
        QString text;
    };
    void show(Kind kind, const QString& title, const QString& text) override
    {
        shown << Shown{kind, title, text};
    }
    Answer askToSave(const QString& title, const QString& text) override
    {
        asked << title + QLatin1Char(' ') + text;
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }
    QList<Shown> shown;
    QStringList asked;
    QList<Answer> answers;
};
// For QTest's _data() tables.
Q_DECLARE_METATYPE(EditorMessages::Kind)
Q_DECLARE_METATYPE(EditorMessages::Answer)

/// The line edit named `name` below `root`; the test fails hard when there is none.
QLineEdit* field(QWidget* root, const char* name);

/// Replaces the text of `field` by typing, as a person does (so the field counts as
/// edited): select all, Backspace, then the keys of `text`.
void type(QLineEdit* field, const QString& text);

/// Clicks the push button named `name` below `root`.
void click(QWidget* root, const char* name);

/// Everything the process writes to its standard output and standard error (file
/// descriptors 1 and 2) while the object lives, the program's libraries and drivers
/// included. At the end it is written on to the real standard error, so nothing is lost.
class CapturedOutput
{
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    /// Stops capturing (once) and returns what was written.
    QByteArray finish();

private:
    int m_savedOut = -1;
    int m_savedErr = -1;
    int m_file = -1;
    QByteArray m_path;
    QByteArray m_text;
};

/// One editor test's surroundings: an INI file in a folder of its own, the ERP password key
/// of a test service in the real credential store, recorded messages and captured output.
/// start() gives a clean slate; finish() checks that none of `secrets` reached the program's
/// output, a message, or the INI file (unless the test itself wrote it there).
class EditorFixture
{
public:
    explicit EditorFixture(QStringList secrets);

    void start();
    void finish();

    /// A new editor on the INI file over the machine-wide one (or, `machineWide`, on the
    /// machine-wide one alone) and the test service, replacing any open one.
    SettingsEditor* open(bool machineWide = false);
    /// Writes the machine-wide INI file.
    void writeMachineIni(const QString& text);
    QString machineIniText() const;
    /// Writes the INI file as a person would have left it.
    void writeIni(const QString& text);
    /// The INI file's text (empty when there is none).
    QString iniText() const;
    /// Types an ERP setting into the host, port and rest fields.
    void typeErp(const QString& setting);
    /// The text of the open editor's label `name`.
    QString label(const char* name) const;

    CredentialStore store{QStringLiteral("labelimport-settings-test")};
    QString ini;
    QString machineIni; // removed, with its folder, by start()
    RecordedMessages messages;
    std::unique_ptr<SettingsEditor> editor;

private:
    QStringList m_secrets;
    QTemporaryDir m_dir;
    QString m_iniWritten;
    std::unique_ptr<CapturedOutput> m_output;
};
