#include "LotDating.h"

#include "Clock.h"
#include "Failure.h"
#include "Text.h"

#include <QDate>
#include <optional>

namespace {

constexpr int ShelfLifeDays = 90;

// Reads one number of a date text from `pos`: leading blanks, then at least one ASCII
// digit. Leaves `pos` after the digits.
std::optional<int> scanNumber(const QString& text, qsizetype& pos)
{
    while (pos < text.size() && text.at(pos) == QLatin1Char(' '))
        ++pos;
    const qsizetype start = pos;
    int value = 0;
    while (pos < text.size() && text.at(pos) >= QLatin1Char('0') &&
           text.at(pos) <= QLatin1Char('9') && pos - start < 4) {
        value = value * 10 + (text.at(pos).unicode() - '0');
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return value;
}

bool scanSeparator(const QString& text, qsizetype& pos)
{
    if (pos < text.size() && text.at(pos) == QLatin1Char('/')) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

QString LotManufactureDate(const QString& lot, int currentYear)
{
    const QString year = QString::number(currentYear);
    const QString month = Copy(lot, 3, 1);
    if (month.isEmpty())
        return year;
    const QString day = Copy(lot, 4, 2);
    if (month == QLatin1String("X"))
        return year + QLatin1String("/10/") + day;
    if (month == QLatin1String("Y"))
        return year + QLatin1String("/11/") + day;
    if (month == QLatin1String("Z"))
        return year + QLatin1String("/12/") + day;
    return year + QLatin1String("/0") + month + QLatin1Char('/') + day;
}

QString LotManufactureDate(const QString& lot, const Clock& clock)
{
    return LotManufactureDate(lot, clock.currentYear());
}

QString ExpiryDate(const QString& manufactureDate)
{
    qsizetype pos = 0;
    const auto year = scanNumber(manufactureDate, pos);
    const bool sep1 = year && scanSeparator(manufactureDate, pos);
    const auto month = sep1 ? scanNumber(manufactureDate, pos) : std::nullopt;
    const bool sep2 = month && scanSeparator(manufactureDate, pos);
    const auto day = sep2 ? scanNumber(manufactureDate, pos) : std::nullopt;
    if (!day || pos != manufactureDate.size())
        throw DateFailure(manufactureDate);

    const QDate date(*year, *month, *day);
    if (!date.isValid() || *year < 1)
        throw DateFailure(manufactureDate);
    return date.addDays(ShelfLifeDays).toString(QStringLiteral("yyyy/MM/dd"));
}

QString LotSixthChar(const QString& lot)
{
    return Copy(lot, 6, 1);
}
