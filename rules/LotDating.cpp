/*
 * Turns a lot number into date texts. The lot's month and day are first composed with the current
 * year and scanned back into numbers, which LotYear compares with today to settle the year; the
 * final text is then scanned again to add the shelf life. LotDates runs this once in its
 * constructor and keeps a failure as a flag, so that its getters can throw it later.
 */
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
    // At most four digits are taken, so value stays within 9999; a fifth digit is left at `pos`
    // and makes the caller's separator or end test fail.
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

struct DateNumbers
{
    int year;
    int month;
    int day;
};

// Reads a date text as three numbers separated by "/", with nothing after the day. Whether
// they make a date is left to the caller.
std::optional<DateNumbers> scanDate(const QString& text)
{
    qsizetype pos = 0;
    // Each part is read only when the one before it succeeded, so a failure anywhere leaves `day`
    // empty and the single test below covers them all.
    const auto year = scanNumber(text, pos);
    const bool sep1 = year && scanSeparator(text, pos);
    const auto month = sep1 ? scanNumber(text, pos) : std::nullopt;
    const bool sep2 = month && scanSeparator(text, pos);
    const auto day = sep2 ? scanNumber(text, pos) : std::nullopt;
    if (!day || pos != text.size())
        return std::nullopt;
    return DateNumbers{*year, *month, *day};
}

} // namespace

QString LotManufactureDate(const QString& lot, int year)
{
    const QString yearText = QString::number(year);
    const QString month = Copy(lot, 3, 1);
    if (month.isEmpty())
        return yearText;
    const QString day = Copy(lot, 4, 2);
    if (month == QLatin1String("X"))
        return yearText + QLatin1String("/10/") + day;
    if (month == QLatin1String("Y"))
        return yearText + QLatin1String("/11/") + day;
    if (month == QLatin1String("Z"))
        return yearText + QLatin1String("/12/") + day;
    // The month code is not checked here: "A" gives "/0A/", which scanDate refuses, and "0" gives
    // "/00/", which passes the scan and fails the later month or date check.
    return yearText + QLatin1String("/0") + month + QLatin1Char('/') + day;
}

int LotYear(const QString& lot, const QDate& today)
{
    const int current = today.year();
    const auto numbers = scanDate(LotManufactureDate(lot, current));
    if (!numbers || numbers->month < 1 || numbers->month > 12 || numbers->day < 1 ||
        numbers->day > 31)
        return current;
    // A day that its month lacks in `year` (29 February) falls after the month's end.
    const auto placed = [&](int year) {
        // Counting days from the first of the month always gives a valid date to measure with: 29
        // February 2025 becomes 1 March 2025.
        return QDate(year, numbers->month, 1).addDays(numbers->day - 1);
    };
    const auto distance = [&](int year) { return qAbs(today.daysTo(placed(year))); };

    const QDate own = placed(current);
    if (own >= today.addMonths(-6) && own <= today.addMonths(6))
        return current;
    int nearest = current;
    // With today 2025/01/10 and a lot of 20 December, the current year is 344 days away and 2024
    // only 21, so 2024 is chosen. The strict comparison keeps the current year on a tie.
    for (const int year : {current - 1, current + 1}) {
        if (distance(year) < distance(nearest))
            nearest = year;
    }
    return QDate::isValid(nearest, numbers->month, numbers->day) ? nearest : current;
}

QString LotManufactureDate(const QString& lot, const Clock& clock)
{
    const QDate today = clock.today();
    return LotManufactureDate(lot, LotYear(lot, today));
}

QString ExpiryDate(const QString& manufactureDate)
{
    const auto numbers = scanDate(manufactureDate);
    if (!numbers || numbers->year < 1)
        throw DateFailure(manufactureDate);
    const QDate date(numbers->year, numbers->month, numbers->day);
    // The scan accepts any numbers, so 31 April is caught only here. For a real date, 2025/01/01
    // becomes 2025/04/01.
    if (!date.isValid())
        throw DateFailure(manufactureDate);
    return date.addDays(ShelfLifeDays).toString(QStringLiteral("yyyy/MM/dd"));
}

QString LotSixthChar(const QString& lot)
{
    return Copy(lot, 6, 1);
}

LotDates::LotDates(const QString& lot, const Clock& clock)
    : m_manufacture(LotManufactureDate(lot, clock))
{
    try {
        // m_manufacture is already set and is kept on failure, because check() needs the text to
        // build the same DateFailure again.
        m_expiry = ExpiryDate(m_manufacture);
    } catch (const DateFailure&) {
        m_valid = false;
    }
}

void LotDates::check() const
{
    if (!m_valid)
        throw DateFailure(m_manufacture);
}

QString LotDates::manufacture() const
{
    check();
    return m_manufacture;
}

QString LotDates::expiry() const
{
    check();
    return m_expiry;
}
