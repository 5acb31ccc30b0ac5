#include "Text.h"

#include <QStringIterator>

QString Trim(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

QString Copy(const QString& text, int position, int count)
{
    if (position < 1)
        position = 1;
    QString result;
    QStringIterator it(text);
    int index = 1;
    while (it.hasNext() && count > 0) {
        const char32_t c = it.next();
        if (index++ < position)
            continue;
        result += QString::fromUcs4(&c, 1);
        --count;
    }
    return result;
}

int CharacterCount(const QString& text)
{
    int n = 0;
    QStringIterator it(text);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}
