/*
 * Rewrites a line edit's text after a user's edit that brought in full-width digits or letters.
 */
#include "HalfWidthInput.h"

#include <QLineEdit>

namespace {

bool fullWidthLetterOrDigit(char16_t c)
{
    return (c >= u'０' && c <= u'９') || (c >= u'Ａ' && c <= u'Ｚ') || (c >= u'ａ' && c <= u'ｚ');
}

} // namespace

QString HalfWidthLettersAndDigits(const QString& text)
{
    QString half = text;
    for (QChar& c : half) {
        // Full-width forms lie 0xFEE0 above ASCII: U+FF21 becomes U+0041, 'A'.
        if (fullWidthLetterOrDigit(c.unicode()))
            c = QChar(c.unicode() - 0xFEE0);
    }
    return half;
}

HalfWidthInput::HalfWidthInput(QLineEdit* edit) : QObject(edit)
{
    connect(edit, &QLineEdit::textEdited, this, [edit](const QString& text) {
        const QString half = HalfWidthLettersAndDigits(text);
        if (half == text)
            return;
        // setText moves the cursor to the end; it emits no textEdited, so this does not recurse.
        const int cursor = edit->cursorPosition();
        edit->setText(half);
        edit->setCursorPosition(cursor);
    });
}
