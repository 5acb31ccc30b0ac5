/*
 * Holds the statement texts of an import and the functions that run them on a caller's session.
 * Those functions first close the session, then select or execute with their values passed through
 * text, so that no number or null is sent. The lookups read their result from the session
 * afterwards, and PlannedQuantity relies on LookupOrder's still being open, so it must come before
 * the next statement there. The inserts do not look for an existing row; ProductKnown and
 * QueueEntryExists tell that.
 */
#include "Statements.h"

namespace {

// These names serve both the statements' column lists and the field reads. They must stay above
// the Sql constants, which copy them while this file's globals are initialized from top to bottom.
const QString Lot = QStringLiteral("LOTNO");
const QString Product = QStringLiteral("品名");
const QString Quantity = QStringLiteral("預計產量");

// AddProduct's parameters, ":f01" to ":f27".
const QStringList AddProductNames = [] {
    QStringList names;
    // Two digits, zero-filled, as the INSERT text spells them: 1 gives :f01 and 27 gives :f27.
    // Element i holds the name numbered i + 1.
    for (int i = 1; i <= 27; ++i)
        names << QStringLiteral(":f%1").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}();

// Every value is written as text; an empty value is empty text, never null.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}

} // namespace

namespace Sql {

// The aliases and the column list agree in name and order. COALESCE turns a NULL quantity into 0.
// On SQL Server the second text runs instead of the first, so a change to the columns, the
// condition or the order has to be made in both.
const Statement LookupOrder{
    QStringLiteral("SELECT {MOCTA}.{TA002} AS {LOTNO}, {MOCTA}.{TA006} AS {品名}, "
                   "COALESCE({MOCTA}.{TA015}, 0) AS {預計產量} FROM {MOCTA} "
                   "WHERE {MOCTA}.{TA002} = :lot ORDER BY {MOCTA}.{TA002}, {MOCTA}.{TA006}"),
    {Lot, Product, Quantity},
    // The product name converted by the server itself, as Windows converts the ERP's code
    // page (Big5's user-defined characters to U+E000 and on), whatever type holds it (text
    // and ntext among them, which cannot be sorted as they are).
    QStringLiteral("SELECT {MOCTA}.{TA002} AS {LOTNO}, CAST({MOCTA}.{TA006} AS nvarchar(max)) "
                   "AS {品名}, COALESCE({MOCTA}.{TA015}, 0) AS {預計產量} FROM {MOCTA} "
                   "WHERE {MOCTA}.{TA002} = :lot "
                   "ORDER BY {MOCTA}.{TA002}, CAST({MOCTA}.{TA006} AS nvarchar(max))")};

const Statement ProductKnown{
    QStringLiteral("SELECT {MAIN}.{F01} FROM {MAIN} WHERE {MAIN}.{F01} = :product"),
    {QStringLiteral("F01")}};

const Statement AddProduct{
    QStringLiteral("INSERT INTO {MAIN} ({F01}, {F02}, {F03}, {F04}, {F05}, {F06}, {F07}, {F08}, "
                   "{F09}, {F10}, {F11}, {F12}, {F13}, {F14}, {F15}, {F16}, {F17}, {F18}, "
                   "{F19}, {F20}, {F21}, {F22}, {F23}, {F24}, {F25}, {F26}, {F27}) VALUES ("
                   ":f01, :f02, :f03, :f04, :f05, :f06, :f07, :f08, :f09, :f10, :f11, :f12, "
                   ":f13, :f14, :f15, :f16, :f17, :f18, :f19, :f20, :f21, :f22, :f23, :f24, "
                   ":f25, :f26, :f27)"),
    {}};

const Statement QueueEntryExists{
    QStringLiteral("SELECT {列印}.{品名} FROM {列印} "
                   "WHERE {列印}.{品名} = :product AND {列印}.{LotNo} = :lot"),
    {Product}};

// {列印} names the table and also one of its columns, the one that takes :marked. The parameter
// names must match those in QueueLabels: positionalValues gives NULL, not an error, for a name it
// does not find.
const Statement QueueLabels{
    QStringLiteral("INSERT INTO {列印} ({已列印}, {列印}, {品名}, {LotNo}, {製造日期}, "
                   "{保存期限}, {保存時間}, {充填起始番號}, {合格判定}, {合格判定代碼}, "
                   "{標籤張數}) VALUES (:printed, :marked, :product, :lot, :manufactured, "
                   ":expires, :days, :firstNumber, :grade, :gradeCode, :labels)"),
    {}};

} // namespace Sql

OrderLookup LookupOrder(Session& erp, const QString& lot)
{
    erp.close();
    erp.select(Sql::LookupOrder, {{QStringLiteral(":lot"), text(lot)}});
    // The lot is read from the row, not copied from the argument, so it appears as the table
    // stores it.
    return {erp.rowCount(), {erp.fieldText(Lot), erp.fieldText(Product)}};
}

int PlannedQuantity(const Session& erp)
{
    return erp.fieldInteger(Quantity);
}

int ProductKnown(Session& master, const QString& product)
{
    master.close();
    master.select(Sql::ProductKnown, {{QStringLiteral(":product"), text(product)}});
    return master.rowCount();
}

void AddProduct(Session& master, const QString& product, const QString& lot,
                const QString& manufactureDate, const QString& expiryDate,
                const QString& materialClass, const QString& sixthChar)
{
    // Only the first 16 of the 27 are given, in the order of the columns: sixthChar, at index 15,
    // goes to :f16. The null strings after them are not used, since the loop puts a space at each
    // index from 16 on, :f17 to :f27.
    const QString values[27] = {
        product,
        lot,
        QStringLiteral("01"),
        manufactureDate,
        expiryDate,
        QStringLiteral("90"),
        materialClass,
        QStringLiteral("0"),
        QStringLiteral("18"),
        QStringLiteral("kg"),
        QStringLiteral("合格品"),
        QStringLiteral("1"),
        QStringLiteral("MV2730"),
        QStringLiteral("Melvora"),
        QStringLiteral("RE011"),
        sixthChar,
    };
    Parameters parameters;
    parameters.reserve(27);
    for (int i = 0; i < 27; ++i)
        parameters.append({AddProductNames.at(i), text(i >= 16 ? QStringLiteral(" ") : values[i])});
    master.close();
    master.execute(Sql::AddProduct, parameters);
}

int QueueEntryExists(Session& queue, const QString& product, const QString& lot)
{
    queue.close();
    queue.select(Sql::QueueEntryExists, {{QStringLiteral(":product"), text(product)},
                                         {QStringLiteral(":lot"), text(lot)}});
    return queue.rowCount();
}

void QueueLabels(Session& queue, const QString& product, const QString& lot,
                 const QString& manufactureDate, const QString& expiryDate, const QString& labels)
{
    queue.close();
    // Given in the order of the placeholders, so that positionalValues can take them without a
    // search when told that the names are distinct.
    queue.execute(Sql::QueueLabels, {{QStringLiteral(":printed"), text(QStringLiteral(" "))},
                                     {QStringLiteral(":marked"), text(QStringLiteral("X"))},
                                     {QStringLiteral(":product"), text(product)},
                                     {QStringLiteral(":lot"), text(lot)},
                                     {QStringLiteral(":manufactured"), text(manufactureDate)},
                                     {QStringLiteral(":expires"), text(expiryDate)},
                                     {QStringLiteral(":days"), text(QStringLiteral("90"))},
                                     {QStringLiteral(":firstNumber"), text(QStringLiteral("01"))},
                                     {QStringLiteral(":grade"), text(QStringLiteral("合格品"))},
                                     {QStringLiteral(":gradeCode"), text(QStringLiteral("1"))},
                                     {QStringLiteral(":labels"), text(labels)}});
}
