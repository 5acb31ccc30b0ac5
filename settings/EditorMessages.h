#pragma once

#include <QString>

class QWidget;

/// The messages the settings editor shows, each modal with one "OK" button, and its one
/// question. The editor shows them only through this interface, so that tests can read and
/// answer them.
class EditorMessages
{
public:
    enum class Kind
    {
        Information,
        Error
    };
    enum class Answer
    {
        Save,
        Discard,
        Cancel
    };
    virtual ~EditorMessages() = default;
    /// `text` is plain text, its lines separated by "\n".
    virtual void show(Kind kind, const QString& title, const QString& text) = 0;
    /// Asks whether to save changes before closing: "儲存", "不儲存" and "取消" (the default
    /// and Esc's, which keeps the window open with what was typed).
    virtual Answer askToSave(const QString& title, const QString& text) = 0;
};

/// The messages as real message boxes over `parent`. The text is shown as written, one line
/// per line; a line that starts with four spaces (eight, ...) is shown as an indented block,
/// wrapped lines included, the spaces and tabs at its start left out.
class MessageBoxMessages : public EditorMessages
{
public:
    explicit MessageBoxMessages(QWidget* parent = nullptr) : m_parent(parent) {}
    void show(Kind kind, const QString& title, const QString& text) override;
    Answer askToSave(const QString& title, const QString& text) override;

private:
    QWidget* m_parent;
};
