// A statement's named values put in the order of its placeholders, whether the caller gives
// them in that order (taken without a search) or not.

#include "StatementText.h"

#include <QtTest>

class TestStatementText : public QObject
{
    Q_OBJECT

private slots:
    void positionalValues_data();
    void positionalValues();
};

void TestStatementText::positionalValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Parameters>("parameters");
    QTest::addColumn<QVariantList>("expected"); // invalid QVariant: NULL

    const auto p = [](const char* name, const QVariant& value) {
        return std::pair<QString, QVariant>(QString::fromLatin1(name), value);
    };
    QTest::newRow("given in the placeholders' order")
        << "INSERT INTO {T} VALUES (:a, :b, :c)" << Parameters{p(":a", 1), p(":b", 2), p(":c", 3)}
        << QVariantList{1, 2, 3};
    QTest::newRow("given in another order")
        << "INSERT INTO {T} VALUES (:a, :b, :c)" << Parameters{p(":c", 3), p(":a", 1), p(":b", 2)}
        << QVariantList{1, 2, 3};
    QTest::newRow("a name given no value is NULL")
        << "SELECT :a, :b" << Parameters{p(":a", 1)} << QVariantList{1, QVariant()};
    // The values stand as :b, :b, :a while the text asks for :a first, so position is no help; for
    // :b the first value, 2, wins over the later 5.
    QTest::newRow("a name given twice: its first value, wherever it stands")
        << "SELECT :a, :b" << Parameters{p(":b", 2), p(":b", 5), p(":a", 1)} << QVariantList{1, 2};
    // Here the given names match the placeholders position by position, and taking the values that
    // way would give 1, 2. The repeated name has to rule that out, since both placeholders must
    // get 1.
    QTest::newRow("a name given twice in the placeholders' order: its first value")
        << "SELECT :a, :a" << Parameters{p(":a", 1), p(":a", 2)} << QVariantList{1, 1};
    // The text yields three placeholders from two names, in the order :a, :b, :a, so there are
    // more placeholders than values given and 1 appears twice.
    QTest::newRow("a name used twice in the text, given once")
        << "SELECT :a WHERE :b = :a" << Parameters{p(":a", 1), p(":b", 2)} << QVariantList{1, 2, 1};
    QTest::newRow("names in quotes and casts are no placeholders")
        << "SELECT ':x', \":y\", :a::text" << Parameters{p(":a", 1)} << QVariantList{1};
}

void TestStatementText::positionalValues()
{
    QFETCH(QString, text);
    QFETCH(Parameters, parameters);
    QFETCH(QVariantList, expected);
    QStringList names;
    const QString sql = linkText(
        text, [](const QString& name) { return name; }, names);
    QCOMPARE(sql.count(QLatin1Char('?')), expected.size());
    // The :: reaches the free function, which the slot of the same name would hide. This call and
    // the next must agree: whether the names are distinct may change how the values are found, not
    // which ones.
    QCOMPARE(::positionalValues(names, parameters, distinct(names)), expected);
    QCOMPARE(::positionalValues(names, parameters), expected); // with a search for every name
}

QTEST_APPLESS_MAIN(TestStatementText)
#include "tst_statementtext.moc"
