/*
 * Checks three rules against tables of rows: how many labels a quantity gives, which material
 * class a product name's ending stands for, and which texts are read as an integer. Each _data
 * slot fills a table, and Qt Test then runs the slot of the same name once per row, so a column's
 * name and type must agree in both. The rows share no state, so one can be added or moved without
 * touching the others.
 */
#include "Failure.h"
#include "IntegerText.h"
#include "LabelFigures.h"

#include <QtTest>

class TestLabelFigures : public QObject
{
    Q_OBJECT

private slots:
    void labelCount_data();
    void labelCount();
    void materialClass_data();
    void materialClass();
    void readInteger_data();
    void readInteger();
};

// The rows fit quantity / 18 + 3 with the fraction dropped, while a quantity of 0 gives 0 and not
// 3. So 17 / 18 is 0 and gives 3, 18 / 18 is 1 and gives 4, and 100 / 18 is 5 and gives 8. The
// text is the count padded with zeros to at least two digits.
void TestLabelFigures::labelCount_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero gives no labels") << 0 << 0 << "00";
    QTest::newRow("one") << 1 << 3 << "03";
    QTest::newRow("seventeen") << 17 << 3 << "03";
    QTest::newRow("eighteen") << 18 << 4 << "04";
    QTest::newRow("hundred") << 100 << 8 << "08";
    QTest::newRow("nine hundred") << 900 << 53 << "53";
    QTest::newRow("three digits") << 1800 << 103 << "103";
    QTest::newRow("minus 36 truncates toward zero") << -36 << 1 << "01";
    QTest::newRow("minus 90 keeps its sign before two digits") << -90 << -2 << "-02";
    QTest::newRow("largest quantity") << 2147483647 << 119304650 << "119304650";
    // The quotient of about -119304647.1 loses its fraction toward zero, and adding 3 gives
    // -119304644; rounding down would give -119304645. The limit is written as a subtraction
    // because the literal 2147483648 does not fit an int, and a cell must have its column's type.
    QTest::newRow("smallest quantity") << int(-2147483647 - 1) << -119304644 << "-119304644";
}

void TestLabelFigures::labelCount()
{
    QFETCH(int, quantity);
    QFETCH(int, count);
    QFETCH(QString, text);
    const LabelCountResult result = LabelCount(quantity);
    QCOMPARE(result.count, count);
    QCOMPARE(result.text, text);
}

// The last three characters decide, compared with case: RT1 and RA1 give one class, ST1 another,
// and every other ending the third, as does a name shorter than three characters.
void TestLabelFigures::materialClass_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("expected");

    QTest::newRow("RT1 is recycled") << "PP顆粒RT1"
                                     << "再生";
    QTest::newRow("RA1 is recycled") << "PE-RA1"
                                     << "再生";
    QTest::newRow("ST1 is re-filtered") << "ABS ST1"
                                        << "再濾";
    QTest::newRow("the name RT1 itself") << "RT1"
                                         << "再生";
    QTest::newRow("lower-case rt1 is new") << "PPrt1"
                                           << "新材";
    QTest::newRow("RT2 is new") << "PPRT2"
                                << "新材";
    QTest::newRow("ending in a Chinese character") << "聚丙烯"
                                                   << "新材";
    QTest::newRow("empty name") << ""
                                << "新材";
    QTest::newRow("short name") << "T1"
                                << "新材";
    QTest::newRow("RT1 not at the end") << "RT1X"
                                        << "新材";
}

void TestLabelFigures::materialClass()
{
    QFETCH(QString, product);
    QFETCH(QString, expected);
    QCOMPARE(MaterialClass(product), expected);
}

void TestLabelFigures::readInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << "900" << true << 900;
    QTest::newRow("leading spaces") << "   42" << true << 42;
    QTest::newRow("plus sign") << "+7" << true << 7;
    QTest::newRow("minus sign") << "-90" << true << -90;
    QTest::newRow("leading zeros") << "0018" << true << 18;
    QTest::newRow("dollar hexadecimal") << "$1F" << true << 31;
    QTest::newRow("x hexadecimal") << "x10" << true << 16;
    QTest::newRow("0X hexadecimal") << "0X10" << true << 16;
    QTest::newRow("negative hexadecimal") << "-$10" << true << -16;
    // Hexadecimal digits fill the 32 bits as they stand, so eight F digits are -1. Decimal text
    // has to lie within the signed range instead, which is why 2147483648 fails below.
    QTest::newRow("hexadecimal uses all 32 bits") << "$FFFFFFFF" << true << -1;
    QTest::newRow("largest decimal") << "2147483647" << true << 2147483647;
    QTest::newRow("smallest decimal") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("decimal beyond 32 bits") << "2147483648" << false << 0;
    QTest::newRow("hexadecimal beyond 32 bits") << "$100000000" << false << 0;
    QTest::newRow("three letters") << "abc" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("only blanks") << "  " << false << 0;
    QTest::newRow("only a sign") << "-" << false << 0;
    QTest::newRow("trailing space") << "12 " << false << 0;
    QTest::newRow("fraction") << "1.5" << false << 0;
    QTest::newRow("hexadecimal digit in decimal") << "1A" << false << 0;
    QTest::newRow("prefix without digits") << "$" << false << 0;
    QTest::newRow("full-width digits") << "１２" << false << 0;
}

void TestLabelFigures::readInteger()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    if (valid) {
        QCOMPARE(ReadInteger(text), expected);
        return;
    }
    try {
        ReadInteger(text);
        // QFAIL records the failure and returns from the slot, so it is reached only when
        // ReadInteger did not throw. The message must quote the text unchanged, blanks included.
        QFAIL("a conversion failure was expected");
    } catch (const ConversionFailure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

QTEST_APPLESS_MAIN(TestLabelFigures)
#include "tst_labelfigures.moc"
