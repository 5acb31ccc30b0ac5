#include "NumberText.h"

#include "Failure.h"

#include <cmath>
#include <limits>

namespace {

constexpr qint64 Min32 = std::numeric_limits<qint32>::min();
constexpr qint64 Max32 = std::numeric_limits<qint32>::max();

// Exact decimal text split into its sign, whole digits and fraction digits.
struct DecimalParts
{
    bool negative = false;
    QStringView whole, fraction;
};

bool asciiSpace(QChar c)
{
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

qsizetype asciiDigits(QStringView text, qsizetype from)
{
    while (from < text.size() && text[from] >= QLatin1Char('0') && text[from] <= QLatin1Char('9'))
        ++from;
    return from;
}

// ASCII decimal text ("  -12.50 ") split without a regular expression, as the expression
// below splits it; false for anything else (other digits or spaces, exponent forms), which
// the expression decides.
bool asciiDecimal(QStringView text, DecimalParts& parts)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && asciiSpace(text[i]))
        ++i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        parts.negative = text[i++] == QLatin1Char('-');
    qsizetype end = asciiDigits(text, i);
    parts.whole = text.mid(i, end - i);
    if (end < n && text[end] == QLatin1Char('.')) {
        i = end + 1;
        end = asciiDigits(text, i);
        parts.fraction = text.mid(i, end - i);
    }
    while (end < n && asciiSpace(text[end]))
        ++end;
    return end == n;
}

bool asciiOnly(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return false;
    }
    return true;
}

} // namespace

int RoundedNumber(double value, const QString& shown)
{
    const double rounded = std::nearbyint(value); // the default rounding mode: half to even
    if (!std::isfinite(rounded) || rounded < Min32 || rounded > Max32)
        throw ConversionFailure(shown);
    return static_cast<int>(rounded);
}

// Exact decimal text, such as "12.50" or "-3.5", is rounded half to even without passing
// through a binary fraction.
int RoundedNumberText(const QString& text)
{
    DecimalParts parts;
    if (!asciiDecimal(text, parts)) {
        // Other forms: an exponent, or blanks beyond ASCII (the ideographic space) around the
        // number, whose digits, sign and point are ASCII.
        const QString number = text.trimmed();
        bool ok = false;
        const double value = asciiOnly(number) ? number.toDouble(&ok) : 0;
        if (!ok)
            throw ConversionFailure(text);
        return RoundedNumber(value, text);
    }
    const QStringView fraction = parts.fraction;
    if (parts.whole.isEmpty() && fraction.isEmpty())
        throw ConversionFailure(text);
    QStringView digits = parts.whole;
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits = digits.mid(1);
    if (digits.size() > 12)
        throw ConversionFailure(text);
    qint64 magnitude = digits.isEmpty() ? 0 : digits.toLongLong();

    const QChar first = fraction.isEmpty() ? QLatin1Char('0') : fraction.front();
    bool restNonZero = false;
    for (qsizetype i = 1; i < fraction.size() && !restNonZero; ++i)
        restNonZero = fraction[i] >= QLatin1Char('1') && fraction[i] <= QLatin1Char('9');
    if (first > QLatin1Char('5') || (first == QLatin1Char('5') && restNonZero) ||
        (first == QLatin1Char('5') && !restNonZero && magnitude % 2 == 1))
        ++magnitude;
    const qint64 value = parts.negative ? -magnitude : magnitude;
    if (value < Min32 || value > Max32)
        throw ConversionFailure(text);
    return static_cast<int>(value);
}
