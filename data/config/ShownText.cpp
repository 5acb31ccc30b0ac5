/*
 * Rewrites text for display in one pass over its UTF-16 units, with one helper choosing the
 * characters to replace and another spelling them. ShownExcerpt cuts first and escapes after, so
 * its result can be longer than the limit.
 */
#include "ShownText.h"

namespace {

bool escaped(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x200e && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x061c || c == 0xfeff;
}

QString escape(char32_t c)
{
    switch (c) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (c < 0x100)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

} // namespace

QString ShownText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
            // "C:\new" is shown as "C:\\new", since "\n" would read as a line break, while
            // "C:\dir" stays as it is.
            const bool readsAsEscape = next == QLatin1Char('n') || next == QLatin1Char('r') ||
                                       next == QLatin1Char('t') || next == QLatin1Char('x') ||
                                       next == QLatin1Char('u') || next == QLatin1Char('\\');
            shown += readsAsEscape ? QStringLiteral("\\\\") : QStringLiteral("\\");
            continue;
        }
        if (c.isSurrogate()) {
            // A lone surrogate is no character; a pair stays whole.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                shown += c;
                shown += text.at(++i);
            } else {
                shown += escape(c.unicode());
            }
            continue;
        }
        if (escaped(c.unicode()))
            shown += escape(c.unicode());
        else
            shown += c;
    }
    return shown;
}

QString ShownExcerpt(const QString& text, int limit)
{
    if (text.size() <= limit)
        return ShownText(text);
    qsizetype cut = limit;
    // A cut inside a pair would leave half a character, shown as an escape. With limit 5 and a
    // pair at indices 4 and 5, four units are kept.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return ShownText(text.left(cut)) + QStringLiteral("…");
}
