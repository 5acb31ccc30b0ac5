#pragma once

// What the settings editor's tests share: a recording stand-in for the editor's messages,
// typing into its fields as a person does, and a capture of the program's own output.

#include "EditorMessages.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QLineEdit;
class QWidget;

/// Records every message instead of showing it.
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
    QList<Shown> shown;
};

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
    QByteArray m_text;
};
