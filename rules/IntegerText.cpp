/*
 * Parses in one pass from left to right: blanks, sign, hexadecimal prefix, then digits with a
 * range check after each. Every rejection throws ConversionFailure with the whole text as typed.
 */
#include "IntegerText.h"

#include "Failure.h"

#include <cstdint>

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

int ReadInteger(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        negative = text.at(i++) == QLatin1Char('-');

    bool hex = false;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i < n && (text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }

    const int base = hex ? 16 : 10;
    const std::uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    std::uint64_t value = 0;
    const qsizetype digitsStart = i;
    for (; i < n; ++i) {
        const int d = hexDigit(text.at(i));
        if (d < 0 || d >= base)
            throw ConversionFailure(text);
        value = value * base + static_cast<std::uint64_t>(d);
        // Checking after every digit keeps value small enough that the next multiplication cannot
        // overflow 64 bits, however long the text is.
        if (value > limit)
            throw ConversionFailure(text);
    }
    // A text without digits, such as "", "-" or "$", ends here.
    if (i == digitsStart)
        throw ConversionFailure(text);

    // Negating as unsigned avoids signed overflow: "-2147483648" gives the bits 0x80000000, which
    // negate to themselves, and "-$1" gives 0xFFFFFFFF, which is -1.
    const auto bits = static_cast<std::uint32_t>(value);
    const auto result = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return result;
}
