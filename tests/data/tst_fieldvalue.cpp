// A field value read as a whole number, as drivers deliver it: integers, doubles, and exact
// decimal text in every shape a driver or a hand-made value may give, rounded half to even.

#include "Failure.h"
#include "FieldValue.h"

#include <QtTest>

// Qt Test calls the data slot once, then runs the slot of the same name once per row it added. A
// row carries either an expected number or the demand for a ConversionFailure, so a new case needs
// only a line in the data slot.
class TestFieldValue : public QObject
{
    Q_OBJECT

private slots:
    void roundedInteger_data();
    void roundedInteger();
};

void TestFieldValue::roundedInteger_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected"); // unused where the value fails
    QTest::addColumn<bool>("fails");

    const auto add = [](const char* name, const QVariant& value, int expected) {
        QTest::newRow(name) << value << expected << false;
    };
    // The 0 only fills the row's "expected" column, which the test never reads for a failing row.
    const auto fail = [](const char* name, const QVariant& value) {
        QTest::newRow(name) << value << 0 << true;
    };
    // The literals hold UTF-8, which the ideographic spaces below need to arrive as single
    // characters.
    const auto text = [](const char* value) { return QVariant(QString::fromUtf8(value)); };

    // A null value counts as 0, while empty text that is not null fails further down.
    add("null", QVariant(QMetaType::fromType<QString>()), 0);
    add("integer", QVariant(qlonglong(1200)), 1200);
    add("double half to even", QVariant(2.5), 2);
    add("whole text", text("1200"), 1200);
    add("text in spaces and tabs", text(" \t42\r\n"), 42);
    add("decimal text half down to even", text("2.500"), 2);
    add("decimal text half up to even", text("3.5000"), 4);
    // One nonzero digit, however far behind the 5, makes it more than a tie: 2.500 gives 2, but
    // 2.5000001 gives 3.
    add("decimal text just above half", text("2.5000001"), 3);
    add("decimal text just below half", text("2.4999999"), 2);
    add("negative half to even", text("-3.5"), -4);
    add("plus sign", text("+7.75"), 8);
    add("leading zeros", text("0000000000042.6"), 43);
    add("fraction alone", text(".51"), 1);
    add("point without fraction", text("12."), 12);
    // The range is checked after rounding: 2147483647.49 goes down to the largest int, and the tie
    // -2147483648.5 goes to the even -2147483648, which still fits.
    add("largest", text("2147483647.49"), 2147483647);
    add("smallest", text("-2147483648.5"), -2147483648);
    add("exponent form", text("1.5e3"), 1500);
    add("ideographic spaces",
        text("\u3000"
             "12.5\u3000"),
        12);
    // This tie goes to the even neighbour 2147483648, one past the largest int.
    fail("rounds beyond 32 bits", text("2147483647.5"));
    fail("thirteen whole digits", text("1000000000000"));
    fail("integer beyond 32 bits", QVariant(qlonglong(3000000000)));
    fail("point alone", text("."));
    fail("sign alone", text("-"));
    fail("empty text", text(""));
    fail("words", text("twelve"));
    fail("two points", text("1.2.3"));
    fail("digits then words", text("12 pcs"));
}

void TestFieldValue::roundedInteger()
{
    QFETCH(QVariant, value);
    QFETCH(bool, fails);
    if (fails) {
        // The leading :: reaches the free function, since the slot of the same name hides it
        // inside the class.
        QVERIFY_THROWS_EXCEPTION(ConversionFailure, ::roundedInteger(value));
        return;
    }
    QTEST(::roundedInteger(value), "expected");
}

QTEST_GUILESS_MAIN(TestFieldValue)
#include "tst_fieldvalue.moc"
