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
    void expiryDate_data();
    void expiryDate();
    void sixthChar_data();
    void sixthChar();
};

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
    QTest::newRow("year never comes from the lot") << "991012345" << 2031 << "2031/01/01";
    QTest::newRow("Chinese characters are never split") << "批號51" << 2026 << "2026/05/1";
}

void TestLotDating::manufactureDate()
{
    QFETCH(QString, lot);
    QFETCH(int, year);
    QFETCH(QString, expected);
    QCOMPARE(LotManufactureDate(lot, year), expected);
    QCOMPARE(LotManufactureDate(lot, FixedClock(year)), expected);
}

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
