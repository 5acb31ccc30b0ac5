#include "CharacterLimit.h"

#include "Text.h"

#include <QLineEdit>

namespace {

// The UTF-16 units of the character that ends before `pos`.
int unitsBefore(const QString& text, int pos)
{
    if (pos >= 2 && text.at(pos - 1).isLowSurrogate() && text.at(pos - 2).isHighSurrogate())
        return 2;
    return 1;
}

} // namespace

CharacterLimit::CharacterLimit(int limit, QLineEdit* edit)
    : QValidator(edit), m_limit(limit), m_accepted(edit->text())
{
    edit->setMaxLength(2 * limit);
    edit->setValidator(this);
    connect(edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_accepted = text; });
}

QValidator::State CharacterLimit::validate(QString& input, int& pos) const
{
    int excess = CharacterCount(input) - m_limit;
    if (excess <= 0)
        return Acceptable;
    // What was just inserted ends at the cursor; its end goes first.
    for (; excess > 0 && pos > 0; --excess) {
        const int units = unitsBefore(input, pos);
        input.remove(pos - units, units);
        pos -= units;
    }
    for (; excess > 0; --excess)
        input.chop(unitsBefore(input, int(input.size())));
    // Nothing of the insertion is left: refuse it, so that the edit stays as it was.
    return input == m_accepted ? Invalid : Acceptable;
}
