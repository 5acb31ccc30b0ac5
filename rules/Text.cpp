/*
 * Cuts and counts on a UCS-4 copy of the text, where one element is one code point, so a surrogate
 * pair stays whole.
 */
#include "Text.h"

#include <QList>
#include <algorithm>

QString Trim(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    // For a text of blanks alone, `first` has already reached `last`, and the result is empty.
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

QString Copy(const QString& text, int position, int count)
{
    if (position < 1)
        position = 1;
    const QList<uint> characters = text.toUcs4();
    if (count <= 0 || position > characters.size())
        return QString();
    // The position is within the text here, so at least one character remains and a larger count
    // is cut to what is left.
    const qsizetype n = std::min<qsizetype>(count, characters.size() - (position - 1));
    return QString::fromUcs4(
        reinterpret_cast<const char32_t*>(characters.constData()) + (position - 1), n);
}

int CharacterCount(const QString& text)
{
    return static_cast<int>(text.toUcs4().size());
}
