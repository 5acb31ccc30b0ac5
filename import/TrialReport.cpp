/*
 * Turns a finished TrialOutcome into a numbered text report in Chinese, working from the outcome
 * alone without touching a database. TrialReport finds each read in the statement log by its name;
 * a name that is absent means the import ended before that step, and its section is left out. The
 * dates and the label sum are worked out again from the recorded day, lot and quantity to show the
 * reasoning behind the recorded rows. The text passes through Lines, which escapes and numbers it,
 * and the ending and the times close the report before a one-line verdict.
 */
#include "TrialReport.h"

#include "LabelFigures.h"
#include "LotDating.h"
#include "ShownText.h"
#include "Statements.h"
#include "Text.h"

#include <QStringList>

const QString TrialSucceeds = QStringLiteral("試算：匯入會成功");
const QString TrialReadsPass = QStringLiteral("試算：讀取與檢查都通過（寫入未試）");
const QString TrialFails = QStringLiteral("試算：匯入不會成功：");

namespace {

const QString Indent = QStringLiteral("    ");
const QString Failed = QStringLiteral("  執行失敗：見最後的訊息");
// One character per section. A report has at most seven sections, so the nine here suffice; a
// tenth would index past the end.
const QString Numbers = QStringLiteral("一二三四五六七八九");

// The report's lines, its sections numbered in the order they come. Each line is shown
// escaped (ShownText): no text from a database or the command line can end a line, start
// one or reach the terminal as a control character.
struct Lines
{
    QStringList lines;
    int sections = 0;

    Lines& operator<<(const QString& line)
    {
        lines << ShownText(line);
        return *this;
    }
    void section(const QString& title)
    {
        // Adds a separating blank line unless the last line is already blank, as after the
        // report's heading, so that two never follow each other.
        if (!lines.isEmpty() && !lines.constLast().isEmpty())
            lines << QString();
        *this << Numbers.at(sections++) + QStringLiteral("、") + title;
    }
};

QString quotedValue(const QString& value)
{
    // The quotes make an empty value or trailing blanks visible.
    return QLatin1Char('"') + value + QLatin1Char('"');
}

// Null means that no such statement was logged. ImportLot runs each of the three reads at most
// once in a trial, so the first match is the only one. The pointer leads into the outcome and is
// valid only as long as that is.
const TrialStatement* ran(const TrialOutcome& outcome, const char* name)
{
    for (const TrialStatement& statement : outcome.statements) {
        if (statement.name == QLatin1String(name))
            return &statement;
    }
    return nullptr;
}

const TrialRow* written(const TrialOutcome& outcome, const QString& table)
{
    // The import adds at most one row to a table, so the first match is the whole answer.
    for (const TrialRow& row : outcome.writes) {
        if (row.table == table)
            return &row;
    }
    return nullptr;
}

void addRow(Lines& lines, const TrialRow& row)
{
    for (const auto& [column, value] : row.columns)
        lines << Indent + column + QStringLiteral(" = ") + quotedValue(value);
}

// The first row of the lookup, column by column, as the database returned it.
QString firstRowField(const TrialStatement& lookup, const QString& column)
{
    const int at = lookup.result.columns.indexOf(column);
    // A missing column or an empty result gives an empty text, while a database null is spelled
    // out below, so the two can be told apart in the report.
    if (at < 0 || lookup.result.rows.empty())
        return {};
    const QVariant& value = lookup.result.rows.front().at(at);
    return value.isNull() ? QStringLiteral("(null)") : value.toString();
}

void addOrder(Lines& lines, const TrialOutcome& outcome, const TrialStatement& lookup)
{
    lines.section(QStringLiteral("ERP 製令資料庫的製令（LookupOrder）"));
    if (lookup.failed) {
        lines << Failed;
        return;
    }
    const int count = static_cast<int>(lookup.result.rows.size());
    lines << QStringLiteral("  找到 %1 筆製令").arg(count);
    // With no rows there is no first order to print, and the count above already says why the
    // import stops.
    if (count == 0)
        return;
    lines << QStringLiteral("  第一筆：")
          << Indent + QStringLiteral("批號 = ") +
                 quotedValue(firstRowField(lookup, Sql::LookupOrder.columns.at(0)))
          << Indent + QStringLiteral("品名 = ") +
                 quotedValue(firstRowField(lookup, Sql::LookupOrder.columns.at(1)))
          << Indent + QStringLiteral("預計產量 = ") +
                 firstRowField(lookup, Sql::LookupOrder.columns.at(2));
    // With two orders, say, the first is still printed for the reader, but the import takes
    // neither and the quantity lines are left out.
    if (count != 1) {
        lines << QStringLiteral("  筆數不是 1：匯入視為找不到此批號");
        return;
    }
    // Tested untrimmed, as in ImportQuantity: a single space counts as typed text and replaces the
    // planned quantity.
    const QString typed = outcome.request.quantityText;
    lines << (typed.isEmpty()
                  ? QStringLiteral("  數量欄空白：用製令的預計產量")
                  : QStringLiteral("  數量欄輸入 %1：取代製令的預計產量").arg(quotedValue(typed)));
    // For exactly one order, TrialContext::collect has set either the quantity or the failure
    // text. A negative quantity is printed here too, although the import then ends in an error
    // dialog.
    if (outcome.quantity)
        lines << QStringLiteral("  匯入採用的數量：%1").arg(*outcome.quantity);
    else
        lines << QStringLiteral("  數量無法讀成整數：") + outcome.quantityFailure;
}

void addProductMaster(Lines& lines, const TrialOutcome& outcome, const TrialStatement& known,
                      const QString& product)
{
    lines.section(QStringLiteral("產品主檔 MAIN（ProductKnown）"));
    if (known.failed) {
        lines << Failed;
        return;
    }
    const int count = static_cast<int>(known.result.rows.size());
    if (count != 0) {
        lines << QStringLiteral("  MAIN 已有 %1（%2 筆）：不新增，Memo1 不變")
                     .arg(quotedValue(product))
                     .arg(count);
        return;
    }
    lines << QStringLiteral("  MAIN 沒有 %1：新產品").arg(quotedValue(product));
    // The product is missing but no row was recorded: ImportLot's check-and-write step skips the
    // insert when the lot makes no valid date.
    if (const TrialRow* row = written(outcome, QStringLiteral("MAIN"))) {
        lines << QStringLiteral("  會新增的 MAIN 資料（AddProduct）：");
        addRow(lines, *row);
    } else {
        lines << QStringLiteral("  日期不成立，不會新增 MAIN 資料");
    }
    // Printed whether or not a row was recorded, since ImportLot sets Memo1 as soon as the product
    // is found missing.
    if (outcome.memo)
        lines << QStringLiteral("  Memo1 會顯示：") + *outcome.memo;
}

// Why the lot's dates take `year`: the year that dates the lot nearest to today, the
// current one while that date lies within six months of today (LotYear).
QString yearReason(const QString& lot, const QDate& today, int year)
{
    const int current = today.year();
    const QString ownText = LotManufactureDate(lot, current);
    const QDate own = QDate::fromString(ownText, QStringLiteral("yyyy/M/d"));
    // Another year was chosen. With today 2025/1/10 and a lot of 12/20, this year's date is 344
    // days ahead while 2024/12/20 is 21 days back, so the line names 2024 and 21 days.
    if (year != current) {
        const QDate chosen =
            QDate::fromString(LotManufactureDate(lot, year), QStringLiteral("yyyy/M/d"));
        return QStringLiteral("今年的 %1 與今天相距超過六個月；%2 年的離今天最近（相距 %3 天）")
            .arg(ownText)
            .arg(year)
            .arg(qAbs(today.daysTo(chosen)));
    }
    // Must come before the comparisons below, which mean nothing for an invalid date.
    if (!own.isValid())
        return QStringLiteral("批號的月日在今年不成日期，照今年組成");
    // Both ends count as inside. addMonths falls back to the month's last day where needed: six
    // months before 2025/8/31 is 2025/2/28.
    if (own >= today.addMonths(-6) && own <= today.addMonths(6))
        return QStringLiteral("今年的 %1 在今天前後六個月內（相距 %2 天）")
            .arg(ownText)
            .arg(qAbs(today.daysTo(own)));
    // Six calendar months can be shorter than half a year, so this year's date may lie outside
    // them and still be the nearest. On 2025/7/31 the window opens at 2025/1/31; a lot of 1/30 is
    // 182 days back, against 183 days to 2026/1/30.
    return QStringLiteral("今年的 %1 離今天最近（相距 %2 天）")
        .arg(ownText)
        .arg(qAbs(today.daysTo(own)));
}

void addDates(Lines& lines, const TrialOutcome& outcome, const QString& lot)
{
    // Uses the day the trial's fixed clock gave the import, not the present day, so a report
    // written later still explains the same year.
    const int year = LotYear(lot, outcome.today);
    const QString made = LotManufactureDate(lot, year);
    lines.section(QStringLiteral("日期（批號 %1，今天 %2）")
                      .arg(quotedValue(lot), outcome.today.toString(QStringLiteral("yyyy/MM/dd"))));
    lines << QStringLiteral("  年份：%1，%2").arg(year).arg(yearReason(lot, outcome.today, year))
          << QStringLiteral("  製造日期：") + made;
    // ExpiryDate throws when the manufacture date is no real date. That happens while the line is
    // still being built, so no half line is left, and the report goes on with the station's
    // message in its place.
    try {
        lines << QStringLiteral("  保存期限：%1（製造日期加 90 天）").arg(ExpiryDate(made));
    } catch (const Failure& failure) {
        lines << QStringLiteral("  製造日期不是有效的日期，站台的訊息：")
              << Indent + FailureMessageText(failure.message());
    }
}

void addQueue(Lines& lines, const TrialOutcome& outcome, const TrialStatement& queued)
{
    lines.section(QStringLiteral("列印佇列（QueueEntryExists）"));
    if (queued.failed) {
        lines << Failed;
        return;
    }
    const int count = static_cast<int>(queued.result.rows.size());
    // Any existing entry makes the import end with the Duplicate dialog, so there is no row to
    // show.
    if (count != 0) {
        lines << QStringLiteral("  此批號已排入列印（%1 筆）：重覆匯入").arg(count);
        return;
    }
    lines << QStringLiteral("  此批號尚未排入列印");
    const TrialRow* row = written(outcome, QStringLiteral("列印"));
    if (!row)
        return;
    lines.section(QStringLiteral("會排入的列印資料（QueueLabels）"));
    addRow(lines, *row);
    if (!outcome.quantity)
        return;
    const int quantity = *outcome.quantity;
    const LabelCountResult labels = LabelCount(quantity);
    // Zero has its own line because its count is 0, not 0 + 3. Otherwise a quantity of 100 reads
    // 100 / 18 = 5, 5 + 3 = 8, and 17 reads 0 + 3 = 3. The division and the 18 and 3 in the text
    // are repeated here while the count comes from LabelCount, so a change to that rule must be
    // made in both places. Negative quantities do not get this far.
    if (quantity == 0)
        lines << QStringLiteral("  標籤張數：數量為 0，張數 0 → %1").arg(quotedValue(labels.text));
    else
        lines << QStringLiteral("  標籤張數：%1 / 18 = %2（捨去小數），%2 + 3 = %3 → %4")
                     .arg(quantity)
                     .arg(quantity / 18)
                     .arg(labels.count)
                     .arg(quotedValue(labels.text));
}

QString endingKind(TrialOutcome::End end)
{
    switch (end) {
    case TrialOutcome::End::Success:
        return QStringLiteral("資訊訊息");
    case TrialOutcome::End::ErrorDialog:
        return QStringLiteral("錯誤對話框");
    case TrialOutcome::End::FailureMessage:
        return QStringLiteral("失敗訊息");
    case TrialOutcome::End::SettingsProblem:
        return QStringLiteral("設定無法使用");
    // Leaves the switch for the return at the end, so the function has a result on every path;
    // without a default, compilers can warn of an End value not handled.
    case TrialOutcome::End::DatabaseFailure:
        break;
    }
    return QStringLiteral("資料庫失敗，驅動程式的訊息");
}

void addEnding(Lines& lines, const TrialOutcome& outcome)
{
    lines.section(QStringLiteral("最後的訊息（%1）：").arg(endingKind(outcome.end)));
    lines << Indent + outcome.message;
    QStringList tables;
    // A failed import can list a row as well: a new product whose lot is already queued ends as a
    // duplicate, yet its MAIN row would have been committed by then.
    for (const TrialRow& row : outcome.writes)
        tables << QStringLiteral("%1 一筆").arg(row.table);
    lines << QStringLiteral("  匯入到此會寫入：") +
                 (tables.isEmpty() ? QStringLiteral("沒有") : tables.join(QStringLiteral("、")));
    if (outcome.memo)
        lines << QStringLiteral("  Memo1 會顯示：") + *outcome.memo;
}

void addTimes(Lines& lines, const TrialOutcome& outcome)
{
    lines.section(QStringLiteral("各敘述的執行時間"));
    if (outcome.statements.empty())
        lines << QStringLiteral("  沒有執行任何敘述");
    for (const TrialStatement& statement : outcome.statements) {
        // The time is fixed to two decimals, so 12.3 is shown as 12.30 ms.
        QString line = QStringLiteral("  %1（%2）：%3 ms")
                           .arg(statement.name, statement.dataSource)
                           .arg(statement.milliseconds, 0, 'f', 2);
        // Marks a time that includes opening the connection, so that it is not read as the cost of
        // the query alone.
        if (statement.connected)
            line += QStringLiteral("，含連線");
        if (statement.failed)
            line += QStringLiteral("，失敗");
        lines << line;
    }
}

} // namespace

QString TrialReport(const TrialOutcome& outcome)
{
    Lines lines;
    const ImportRequest& request = outcome.request;
    // No statement ran, so the sections are skipped. The message stands first and again in the
    // verdict, which keeps the last line a verdict in this case too.
    if (outcome.end == TrialOutcome::End::SettingsProblem) {
        lines << outcome.message
              << QStringLiteral("試算匯入：LotNo %1，數量 %2：設定無法使用，沒有連線任何資料庫")
                     .arg(quotedValue(request.lotText), quotedValue(request.quantityText))
              << QString() << TrialFails + outcome.message;
        return lines.lines.join(QLatin1Char('\n'));
    }
    lines << QStringLiteral("試算匯入：LotNo %1，數量 %2，今天 %3")
                 .arg(quotedValue(request.lotText), quotedValue(request.quantityText),
                      outcome.today.toString(QStringLiteral("yyyy/MM/dd")))
          << QStringLiteral("（只讀取，不寫入任何資料庫）") << QString();

    // The nesting follows ImportLot's order: the product is checked only after a lookup with one
    // named order, and the queue only after the product check.
    if (const TrialStatement* lookup = ran(outcome, "LookupOrder")) {
        addOrder(lines, outcome, *lookup);
        if (const TrialStatement* known = ran(outcome, "ProductKnown")) {
            // Trimmed as ImportLot trims them, so the sections speak of the values the import
            // used.
            const QString lot = Trim(firstRowField(*lookup, Sql::LookupOrder.columns.at(0)));
            const QString product = Trim(firstRowField(*lookup, Sql::LookupOrder.columns.at(1)));
            addProductMaster(lines, outcome, *known, product);
            // A failed product check ended the import there, so no dates are explained.
            if (!known->failed)
                addDates(lines, outcome, lot);
            // Absent also when a new product's lot makes no date: the import throws before it
            // reaches the queue, and the dates section above shows the cause.
            if (const TrialStatement* queued = ran(outcome, "QueueEntryExists"))
                addQueue(lines, outcome, *queued);
        }
    } else if (request.lotText.isEmpty()) {
        lines << QStringLiteral("LotNo 空白：不查詢製令");
    }

    addEnding(lines, outcome);
    addTimes(lines, outcome);
    lines << QString();
    // The message is escaped on its way into the list, so the verdict stays a single last line
    // even if a driver's message contains line breaks.
    if (outcome.end == TrialOutcome::End::Success)
        lines << (outcome.writesChecked ? TrialSucceeds : TrialReadsPass);
    else
        lines << TrialFails + outcome.message;
    return lines.lines.join(QLatin1Char('\n'));
}
