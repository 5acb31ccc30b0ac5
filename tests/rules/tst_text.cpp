/*
 * Checks two text helpers: Trim, which strips both ends, and Copy, which takes part of a text by a
 * position counted from 1.
 */
#include "Text.h"

#include <QtTest>

class TestText : public QObject
{
    Q_OBJECT

private slots:
    void trim_data();
    void trim();
    void copy_data();
    void copy();
};

// Spaces and control characters go from both ends, and the ideographic space stays.
// QString::trimmed() would not do here: it removes the ideographic space and keeps the character
// \x01.
void TestText::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("spaces both ends") << "  A1X15  "
                                      << "A1X15";
    QTest::newRow("control characters") << "\t\r\nA1\x01"
                                        << "A1";
    QTest::newRow("inner blanks stay") << " A 1 "
                                       << "A 1";
    QTest::newRow("ideographic space stays") << "　品名 "
                                             << "　品名";
    QTest::newRow("only blanks") << " \t "
                                 << "";
}

void TestText::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Trim(text), expected);
}

void TestText::copy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    QTest::newRow("middle") << "A1X15C001" << 4 << 2 << "15";
    QTest::newRow("past the end") << "A1X" << 4 << 2 << "";
    QTest::newRow("shortened at the end") << "A1X1" << 4 << 2 << "1";
    // The position is raised to 1 and the count stays whole, so two characters come back.
    QTest::newRow("position below 1 counts as 1") << "A1X" << -3 << 2 << "A1";
    QTest::newRow("Chinese counts as one character each") << "批號X15" << 3 << 1 << "X";
    // This character takes two UTF-16 units in a QString. Counting units would return half of it,
    // so positions and counts go by code point.
    QTest::newRow("a character outside the basic plane stays whole")
        << QString::fromUcs4(U"A𠀋X15") << 2 << 1 << QString::fromUcs4(U"𠀋");
}

void TestText::copy()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(Copy(text, position, count), expected);
}

QTEST_APPLESS_MAIN(TestText)
#include "tst_text.moc"
