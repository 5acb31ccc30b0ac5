#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

/// Holds a line edit to at most `limit` characters, counted as Unicode code points, so that
/// a character outside the basic plane (two UTF-16 units) counts once and is never cut in
/// half. A keystroke that would go beyond the limit is refused, and of a longer text pasted
/// only what fits is kept, from its start.
///
/// Installs itself as the edit's validator and raises the edit's own maximum, which counts
/// UTF-16 units, to twice the limit. Owned by the edit.
class CharacterLimit : public QValidator
{
public:
    CharacterLimit(int limit, QLineEdit* edit);

    State validate(QString& input, int& pos) const override;

private:
    int m_limit;
    QString m_accepted; // the edit's text before the change being validated
};
