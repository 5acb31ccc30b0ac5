#pragma once

#include <QDate>
#include <QString>

class Clock;

// Dating of a lot. The lot number's third character is a month code ("1" to "9" for
// January to September, "X", "Y", "Z" for October to December), its fourth and fifth the
// day. The year is never read from the lot number: it is the previous, current or next year,
// whichever dates the lot nearest to today (LotYear).

/// The manufacture-date text: the year, then "/10/", "/11/" or "/12/" for a month code
/// X, Y or Z, else "/0" and the month code; then the day (up to two characters from
/// position 4). A lot of fewer than three characters gives the bare year. The text is
/// composed, not validated.
QString LotManufactureDate(const QString& lot, int year);

/// The year of a lot's date, as of `today`: of the previous, current and next year, the one
/// whose date for the lot's month and day lies nearest to `today`, the current year on a tie.
/// The current year also when its date for the lot lies within six months of `today`; when
/// the lot has no month and day that make a date in any of the three years (a month code or
/// day that is no number, a day the month never has, a lot of fewer than four characters);
/// and when the nearest year lacks the lot's day (29 February in a common year; that year
/// counts the day as 1 March). Such lots compose and fail as they do with the current year.
int LotYear(const QString& lot, const QDate& today);

/// The manufacture-date text in the year LotYear gives for the date `clock` reads now.
QString LotManufactureDate(const QString& lot, const Clock& clock);

/// Reads a manufacture-date text as year/month/day (numbers separated by "/"), adds 90
/// days and writes the result as yyyy/MM/dd. Throws DateFailure ("'<text>' is not a valid
/// date") when the text is not such a date: the bare year, a month or day that is not a
/// number, anything after the day, or a day that its month does not have.
QString ExpiryDate(const QString& manufactureDate);

/// The lot number's sixth character, or empty text when the lot is shorter.
QString LotSixthChar(const QString& lot);

/// A lot's manufacture-date and expiry-date texts, worked out at once from `clock`. A lot
/// whose month and day make no date holds its DateFailure instead: check() and the texts
/// throw it. A value to hand to other threads: it refers to nothing.
class LotDates
{
public:
    LotDates(const QString& lot, const Clock& clock);

    /// Whether the lot makes a date.
    bool valid() const { return m_valid; }
    /// Throws the DateFailure of a lot that makes no date.
    void check() const;
    QString manufacture() const;
    QString expiry() const;

private:
    QString m_manufacture;
    QString m_expiry;
    bool m_valid = true;
};
