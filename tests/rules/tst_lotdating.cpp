/*
 * Checks how a lot number turns into a manufacture date, how that date's year is picked from the
 * current day, how the expiry date follows, and how the sixth character is taken. The manufacture
 * date is text and may name a day that does not exist; ExpiryDate is where such text is refused
 * with a DateFailure. Every current day comes from the row itself, so the results do not change
 * with the day on which the tests run.
 */
#include "Clock.h"
#include "Failure.h"
#include "LotDating.h"

#include <QtTest>

class TestLotDating : public QObject
{
    Q_OBJECT

private slots:
    void manufactureDate_data();
    void manufactureDate();
    void yearNearestToday_data();
    void yearNearestToday();
    void expiryDate_data();
    void expiryDate();
    void sixthChar_data();
    void sixthChar();
};

// The third character is the month and the fourth and fifth are the day. X, Y and Z stand for 10,
// 11 and 12, and any other character is put behind a 0 unchecked, so A1507C001 gives 05 and 07
// while a lower-case x gives 0x. A lot without a third character gives the year alone.
void TestLotDating::manufactureDate_data()
{
    QTest::addColumn<QString>("lot");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("expected");

    QTest::newRow("month X is October") << "A1X15C001" << 2026 << "2026/10/15";
    QTest::newRow("month Y is November") << "A1Y01C001" << 2026 << "2026/11/01";
    QTest::newRow("month Z is December") << "A1Z31C001" << 2027 << "2027/12/31";
    QTest::newRow("digit month gets a leading zero") << "A1507C001" << 2026 << "2026/05/07";
    QTest::newRow("lower-case x is an ordinary character") << "A1x15" << 2026 << "2026/0x/15";
    QTest::newRow("two characters give the bare year") << "A1" << 2026 << "2026";
    QTest::newRow("empty lot gives the bare year") << "" << 2026 << "2026";
    QTest::newRow("three characters give an empty day") << "A15" << 2026 << "2026/05/";
    QTest::newRow("four characters give a one-digit day") << "A157" << 2026 << "2026/05/7";
    // The third character 1 is the month and the next two, 01, the day; the leading 99 has no
    // effect on the year.
    QTest::newRow("year never comes from the lot") << "991012345" << 2031 << "2031/01/01";
    QTest::newRow("Chinese characters are never split") << "批號51" << 2026 << "2026/05/1";
}

void TestLotDating::manufactureDate()
{
    QFETCH(QString, lot);
    QFETCH(int, year);
    QFETCH(QString, expected);
    QCOMPARE(LotManufactureDate(lot, year), expected);
}

// The current year holds while its date is at most six calendar months from today. Beyond that the
// nearest of the three candidate years wins, the current one on a tie, and only if the lot's day
// exists in the winning year.
void TestLotDating::yearNearestToday_data()
{
    QTest::addColumn<QString>("lot");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("expected");

    QTest::newRow("January lot in late December: next year")
        << "PA105A001" << QDate(2026, 12, 28) << "2027/01/05";
    QTest::newRow("December lot in early January: previous year")
        << "PAZ28A002" << QDate(2027, 1, 3) << "2026/12/28";
    QTest::newRow("lot of today") << "PA515A001" << QDate(2026, 5, 15) << "2026/05/15";
    QTest::newRow("on 31 December, a lot of 1 January: next year")
        << "PA101A001" << QDate(2026, 12, 31) << "2027/01/01";
    QTest::newRow("on 1 January, a lot of 31 December: previous year")
        << "PAZ31A001" << QDate(2027, 1, 1) << "2026/12/31";
    QTest::newRow("five months ahead in the current year")
        << "PAX15A001" << QDate(2026, 5, 15) << "2026/10/15";
    QTest::newRow("five months back in the current year")
        << "PA215A001" << QDate(2026, 7, 15) << "2026/02/15";
    // 183 days ahead, with the previous year's date 182 days back.
    QTest::newRow("six months ahead to the day: current year, though the previous is nearer")
        << "PAX31A001" << QDate(2026, 5, 1) << "2026/10/31";
    // 183 days back, with the next year's date 182 days ahead.
    QTest::newRow("six months back to the day: current year, though the next is nearer")
        << "PA501A001" << QDate(2026, 10, 31) << "2026/05/01";
    // 2 November 2026 is 185 days ahead, one day past the six months that end on 1 November, and 2
    // November 2025 is 180 days back.
    QTest::newRow("beyond six months ahead: the nearer previous year")
        << "PAY02A001" << QDate(2026, 5, 1) << "2025/11/02";
    // 30 April 2026 is 185 days back, one day past the six months, and 30 April 2027 is 180 days
    // ahead.
    QTest::newRow("beyond six months back: the nearer next year")
        << "PA430A001" << QDate(2026, 11, 1) << "2027/04/30";
    // 183 days from each: the span from 1 March 2027 to 1 March 2028 holds 29 February.
    QTest::newRow("tie with the next year: current year")
        << "PA301A001" << QDate(2027, 8, 31) << "2027/03/01";
    // 31 December is 183 days away on either side, since the span back to 2027 holds 29 February
    // 2028.
    QTest::newRow("tie with the previous year: current year")
        << "PAZ31A001" << QDate(2028, 7, 1) << "2028/12/31";
    QTest::newRow("one-digit day of a four-character lot")
        << "PA11" << QDate(2026, 12, 28) << "2027/01/1";

    // No date in any candidate year: the current year, so these fail or compose as before.
    QTest::newRow("31 April, though 1 May next year is nearest")
        << "PA431A005" << QDate(2026, 12, 28) << "2026/04/31";
    QTest::newRow("30 February") << "PA230A014" << QDate(2027, 1, 3) << "2027/02/30";
    QTest::newRow("day 00") << "PA100A001" << QDate(2026, 12, 28) << "2026/01/00";
    QTest::newRow("month code 0") << "PA015A001" << QDate(2026, 12, 28) << "2026/00/15";
    QTest::newRow("lower-case x") << "PAx15A001" << QDate(2027, 1, 3) << "2027/0x/15";
    QTest::newRow("day that is no number") << "PA1A5A001" << QDate(2026, 12, 28) << "2026/01/A5";
    QTest::newRow("three characters: empty day") << "PA1" << QDate(2026, 12, 28) << "2026/01/";
    QTest::newRow("two characters: bare year") << "PA" << QDate(2026, 12, 28) << "2026";

    // 29 February exists in 2028 only; a year without it counts the day as 1 March, and when
    // that year is the nearest, the current year stays, as before.
    QTest::newRow("29 February, next year's leap day two months ahead")
        << "PA229A001" << QDate(2027, 12, 28) << "2028/02/29";
    QTest::newRow("29 February in the leap year itself")
        << "PA229A001" << QDate(2028, 6, 15) << "2028/02/29";
    QTest::newRow("29 February, last year's leap day a year back is not taken")
        << "PA229A001" << QDate(2029, 3, 1) << "2029/02/29";
    // 2027 counts as 1 March, 106 days back, and so is nearer than 29 February 2028, 259 days
    // ahead. The text still says 02/29, because the count as 1 March serves the comparison alone.
    QTest::newRow("29 February of a common year nearest: current year, not a leap year afar")
        << "PA229A001" << QDate(2027, 6, 15) << "2027/02/29";
    // Here 1 March 2027 is 198 days back and 29 February 2028 is 167 days ahead, so the leap year
    // is nearest and has the day.
    QTest::newRow("29 February, next year's leap day five months ahead")
        << "PA229A001" << QDate(2027, 9, 15) << "2028/02/29";
    QTest::newRow("29 February in no candidate year")
        << "PA229A001" << QDate(2026, 6, 15) << "2026/02/29";
    // 2029 would be nearest, with 1 March 63 days ahead, but it has no 29 February; the current
    // year stays although its date is 303 days back.
    QTest::newRow("29 February in a leap year whose next year is nearest")
        << "PA229A001" << QDate(2028, 12, 28) << "2028/02/29";
}

// The year is the one of the previous, current and next year that dates the lot nearest to
// today; the text is composed with that year as with any other.
void TestLotDating::yearNearestToday()
{
    QFETCH(QString, lot);
    QFETCH(QDate, today);
    QFETCH(QString, expected);
    // Both routes must agree: the overload that takes a clock picks the year itself, while the
    // second call gets it from LotYear and passes it on.
    QCOMPARE(LotManufactureDate(lot, FixedClock(today)), expected);
    QCOMPARE(LotManufactureDate(lot, LotYear(lot, today)), expected);
}

// The expiry date is 90 days after the manufacture date, counted in days and not as three months.
// From 15 October, 16 days reach the end of the month, November and December make it 77, and 13
// more give 13 January. The result has a two-digit month and day even when the input day has one
// digit.
void TestLotDating::expiryDate_data()
{
    QTest::addColumn<QString>("manufactured");
    QTest::addColumn<QString>("expected"); // empty: a date failure

    QTest::newRow("mid October runs into the next year") << "2026/10/15"
                                                         << "2027/01/13";
    QTest::newRow("one-digit day") << "2026/05/7"
                                   << "2026/08/05";
    QTest::newRow("15 December before a leap year counts 29 February") << "2027/12/15"
                                                                       << "2028/03/14";
    QTest::newRow("15 December before a common year") << "2026/12/15"
                                                      << "2027/03/15";
    QTest::newRow("29 February of a leap year") << "2028/02/29"
                                                << "2028/05/29";
    QTest::newRow("bare year") << "2026"
                               << "";
    QTest::newRow("empty day") << "2026/05/"
                               << "";
    QTest::newRow("month 0 followed by a letter") << "2026/0x/15"
                                                  << "";
    QTest::newRow("day that is not a number") << "2026/05/AB"
                                              << "";
    QTest::newRow("day followed by a letter") << "2026/05/1A"
                                              << "";
    QTest::newRow("31 April") << "2026/04/31"
                              << "";
    QTest::newRow("30 February") << "2028/02/30"
                                 << "";
    QTest::newRow("29 February of a common year") << "2026/02/29"
                                                  << "";
    QTest::newRow("month 0") << "2026/00/10"
                             << "";
    QTest::newRow("day 0") << "2026/05/00"
                           << "";
    QTest::newRow("full-width digits are no number") << "2026/0５/10"
                                                     << "";
}

void TestLotDating::expiryDate()
{
    QFETCH(QString, manufactured);
    QFETCH(QString, expected);
    // An empty expected text marks a row that must throw. Any exception other than a DateFailure
    // leaves the slot uncaught.
    if (!expected.isEmpty()) {
        QCOMPARE(ExpiryDate(manufactured), expected);
        return;
    }
    try {
        ExpiryDate(manufactured);
        QFAIL("a date failure was expected");
    } catch (const DateFailure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("'%1' is not a valid date").arg(manufactured));
    }
}

// The position counts whole characters from 1, and a lot of five characters or fewer gives empty
// text instead of a failure.
void TestLotDating::sixthChar_data()
{
    QTest::addColumn<QString>("lot");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nine characters") << "A1X15C001"
                                     << "C";
    QTest::newRow("five characters give empty text") << "A1X15"
                                                     << "";
    QTest::newRow("six characters") << "A1X15Q"
                                    << "Q";
    QTest::newRow("a Chinese sixth character stays whole") << "A1X15批號"
                                                           << "批";
}

void TestLotDating::sixthChar()
{
    QFETCH(QString, lot);
    QFETCH(QString, expected);
    QCOMPARE(LotSixthChar(lot), expected);
}

QTEST_APPLESS_MAIN(TestLotDating)
#include "tst_lotdating.moc"
