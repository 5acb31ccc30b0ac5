#pragma once

#include <QString>

class Clock;

// Dating of a lot. The lot number's third character is a month code ("1" to "9" for
// January to September, "X", "Y", "Z" for October to December), its fourth and fifth the
// day; the year is always the current year, never read from the lot number.

/// The manufacture-date text: the year, then "/10/", "/11/" or "/12/" for a month code
/// X, Y or Z, else "/0" and the month code; then the day (up to two characters from
/// position 4). A lot of fewer than three characters gives the bare year. The text is
/// composed, not validated.
QString LotManufactureDate(const QString& lot, int currentYear);
QString LotManufactureDate(const QString& lot, const Clock& clock);

/// Reads a manufacture-date text as year/month/day (numbers separated by "/"), adds 90
/// days and writes the result as yyyy/MM/dd. Throws DateFailure ("'<text>' is not a valid
/// date") when the text is not such a date: the bare year, a month or day that is not a
/// number, anything after the day, or a day that its month does not have.
QString ExpiryDate(const QString& manufactureDate);

/// The lot number's sixth character, or empty text when the lot is shorter.
QString LotSixthChar(const QString& lot);
