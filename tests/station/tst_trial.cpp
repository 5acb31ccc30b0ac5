// The trial import against the real one, over every backend: a trial writes nothing, and the
// import that follows it writes exactly the rows and shows exactly the messages that the
// trial reported. And the trial's connections refuse writes where the driver allows it.

#include "CommandRows.h"
#include "DatabaseFailure.h"
#include "FixtureSql.h"
#include "Link.h"
#include "Statements.h"
#include "StationHarness.h"
#include "Trial.h"
#include "TrialReport.h"
#include "TrialSession.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Edit1 as the lookup left it.
const QString Keep = QStringLiteral("<keep>");
// What Memo1 holds before each import.
const QString Earlier = QStringLiteral("earlier product");

// The list fills TrialSettings by position, so the connections must stay in the order erp, queue,
// master, followed by the ERP's password source.
TrialSettings trialSettings(const Backend& backend)
{
    return {backend.erp, backend.queue, backend.master, backend.erpPasswordSource(), {}, {}};
}

// The rows of `after` that `before` lacks.
Rows added(const Rows& before, Rows after)
{
    // A difference that counts copies: removeOne takes one match for each earlier row, so {A}
    // before and {A, A} after leaves {A}, where removeAll would hide the second insert. A changed
    // row comes out as added in its new form, while a deleted row goes unnoticed here.
    for (const QStringList& row : before)
        after.removeOne(row);
    return after;
}

// Puts the trial's planned writes to one table into the shape of the rows read back from the
// database. Column names are dropped and only the values kept, so a comparison holds only while
// the trial lists its columns in the order in which mainRows and queueRows read them.
Rows trialRows(const TrialOutcome& outcome, const QString& table)
{
    Rows rows;
    for (const TrialRow& row : outcome.writes) {
        if (row.table != table)
            continue;
        QStringList values;
        for (const auto& column : row.columns)
            values << column.second;
        rows << values;
    }
    return rows;
}

// The messages the station would have recorded, as the trial reports them.
QStringList trialDialogs(const TrialOutcome& outcome)
{
    // There is no default, so a compiler that checks enum switches can point out a new End. The
    // two ends that break out share the prefix of the last return.
    switch (outcome.end) {
    case TrialOutcome::End::Success:
        return {QStringLiteral("information: ") + outcome.message};
    case TrialOutcome::End::ErrorDialog:
        return {QStringLiteral("error: ") + outcome.message};
    case TrialOutcome::End::FailureMessage:
        return {QStringLiteral("failure: ") + outcome.message};
    case TrialOutcome::End::SettingsProblem:
    case TrialOutcome::End::DatabaseFailure:
        break;
    }
    return {QStringLiteral("database failure: ") + outcome.message};
}

} // namespace

// Qt Test runs a slot once for each row that its _data namesake adds. Each test prepares its own
// backend, so none relies on rows left by another.
class TrialTest : public QObject
{
    Q_OBJECT

private slots:
    void trialThenImport_data();
    void trialThenImport();
    void readOnlyConnections_data();
    void readOnlyConnections();
    void datesExplained_data();
    void datesExplained();
    void hostileNames_data();
    void hostileNames();
    void sourcesKept();
};

void TrialTest::trialThenImport_data()
{
    // Values are streamed into a row in the order of these columns and with exactly these types,
    // and QFETCH finds them by the names given here.
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<Orders>("orders");
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<Rows>("queued");
    QTest::addColumn<QString>("lot");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("shown"); // the import's last message
    const auto rows = [](const char* name, Orders orders, QStringList known, Rows queued,
                         QString lot, QString quantity, QString shown) {
        addBackendRows(name, [&](QTestData& row, const Backend& backend) {
            row << backend << orders << known << queued << lot << quantity << shown;
        });
    };
    const QStringList pvc{QStringLiteral("PVC-RT1")};
    const Rows pvcQueued{queuedRow(QStringLiteral("PVC-RT1"), QStringLiteral("A1X1501"))};
    // These orders have no whole number to offer as quantity. Their rows below type an empty text
    // into Edit1 instead of using Keep, which would leave what the lookup put there.
    const Order noQuantity{QStringLiteral("D3Y0302"), QStringLiteral("PP-N"), std::nullopt};
    const Order fraction{QStringLiteral("D4Y0403"), QStringLiteral("PP-F"), 1250.5};

    rows("new product", {PvcRt1}, {}, {}, "A1X1501", Keep, Success);
    rows("known product", {PvcRt1}, pvc, {}, "A1X1501", Keep, Success);
    // The spaces around the lot are part of the case: the message is expected to name it without
    // them.
    rows("not found", {PvcRt1}, {}, {}, " NOPE ", Keep, NotFound + "NOPE");
    // More than one order found is expected to end in the same message as none.
    rows("two orders", {PvcRt1, PvcRa1}, {}, {}, "A1X1501", Keep, NotFound + "A1X1501");
    rows("null quantity", {noQuantity}, {}, {}, "D3Y0302", "", Success);
    rows("fractional quantity", {fraction}, {}, {}, "D4Y0403", "", Success);
    rows("impossible date, new product", {BadDay}, {}, {}, "C14310", Keep,
         "failure: '2024/04/31' is not a valid date.");
    rows("impossible date, known product", {BadDay}, {"PE"}, {}, "C14310", Keep,
         "failure: '2024/04/31' is not a valid date.");
    rows("already queued, new product", {PvcRt1}, {}, pvcQueued, "A1X1501", Keep, Duplicate);
    // This text passes as a quantity, while "abc" in the next row ends in a conversion message.
    rows("typed quantity", {PvcRt1}, pvc, {}, "A1X1501", "$24", Success);
    rows("typed quantity no integer", {PvcRt1}, pvc, {}, "A1X1501", "abc",
         "failure: 'abc' is not a valid integer value.");
}

void TrialTest::trialThenImport()
{
    QFETCH(Backend, backend);
    QFETCH(Orders, orders);
    QFETCH(QStringList, known);
    QFETCH(Rows, queued);
    QFETCH(QString, lot);
    QFETCH(QString, quantity);
    QFETCH(QString, shown);
    prepare(backend, orders, known, queued);
    const Rows mainBefore = mainRows(backend);
    const Rows queueBefore = queueRows(backend);

    Station station(backend);
    // A known text makes an untouched memo visible: where the trial reports no memo, the import
    // must leave this one standing.
    station.memo()->setPlainText(Earlier);
    station.lookup(lot);
    if (quantity != Keep)
        station.type("Edit1", quantity);
    // Taken from the window after the lookup and any typing, so that the trial gets the very texts
    // that the click below will use.
    const ImportRequest request{station.edit("Edit5")->text(), station.edit("Edit1")->text()};

    // The trial has to run before the click, while the tables are still as prepared. The fixed day
    // matters because the year of a lot's date depends on it: the rows for C14310 expect
    // 2024/04/31.
    const TrialOutcome trial =
        RunTrial(request, trialSettings(backend), FixedClock(QDate(2024, 7, 1)));
    QCOMPARE(mainRows(backend), mainBefore);
    QCOMPARE(queueRows(backend), queueBefore);
    // The names form a permitted set and not a required list, as a trial that ends early need not
    // reach all three reads.
    for (const TrialStatement& statement : trial.statements)
        QVERIFY2(QStringList({"LookupOrder", "ProductKnown", "QueueEntryExists"})
                     .contains(statement.name),
                 qPrintable(statement.name));
    const QString report = TrialReport(trial);
    // The verdict is the report's last line. For a failing case, section drops the kind before the
    // first ": ", so "failure: 'abc' is not a valid integer value." is compared from 'abc' on.
    QCOMPARE(report.section(QLatin1Char('\n'), -1),
             shown == Success ? TrialReadsPass : TrialFails + shown.section(": ", 1));

    station.click("SpeedButton8");
    QCOMPARE(station.dialogs.shown, QStringList{shown});
    QCOMPARE(station.dialogs.shown, trialDialogs(trial));
    QCOMPARE(station.memo()->toPlainText(), trial.memo.value_or(Earlier));
    QCOMPARE(added(mainBefore, mainRows(backend)), trialRows(trial, QStringLiteral("MAIN")));
    QCOMPARE(added(queueBefore, queueRows(backend)), trialRows(trial, QStringLiteral("列印")));
}

void TrialTest::readOnlyConnections_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<bool>("databaseRefuses");
    // The SQLite ODBC driver and psqlODBC accept the read-only access mode and write all the
    // same: there the trial's own refusal is what holds.
    const QMap<QString, bool> refuses{{QStringLiteral("sqlite-file"), true}};
    // A backend absent from the map gets false, so a new one is expected to let the insert through
    // until it is listed.
    for (const Backend& backend : testBackends())
        QTest::newRow(qPrintable(backend.name)) << backend << refuses.value(backend.name);
}

// A trial's data source reads and refuses every write before it reaches the connection; a
// data source opened read-only reads, and its database refuses an insert where the driver
// keeps to the access mode.
void TrialTest::readOnlyConnections()
{
    QFETCH(Backend, backend);
    QFETCH(bool, databaseRefuses);
    // The known product gives the reads something to count, and PE, which is not prepared, gives
    // the insert a row that would show in the table.
    prepare(backend, {PvcRt1}, {QStringLiteral("PVC-RT1")});
    const auto insert = [](Session& master) {
        AddProduct(master, QStringLiteral("PE"), QStringLiteral("C14310"), {}, {}, {}, {});
    };
    const Rows before = mainRows(backend);

    TrialSource trial(StationSources::ProductMaster(), backend.master, {}, {}, nullptr,
                      std::make_shared<TrialStatements>());
    QCOMPARE(ProductKnown(trial, QStringLiteral("PVC-RT1")), 1);
    QVERIFY_THROWS_EXCEPTION(Failure, insert(trial));
    // The comma expression runs the insert and then gives the callback a bool to return. The
    // refusal has to hold inside a transaction as well as outside one.
    QVERIFY_THROWS_EXCEPTION(Failure,
                             trial.atomically([&](Session& s) { return insert(s), true; }, {}));
    // Refused even though the callback does nothing: it is the access to the Link itself that a
    // trial denies.
    QVERIFY_THROWS_EXCEPTION(Failure, trial.inspect([](Link&) {}));
    // Checked before the read-only source is tried, as some drivers do write through that one.
    QCOMPARE(mainRows(backend), before);

    DataSource readOnly(QStringLiteral("ADOQuery3"), backend.master, {}, {}, nullptr, true);
    QCOMPARE(ProductKnown(readOnly, QStringLiteral("PVC-RT1")), 1);
    // A flag instead of an expected exception, because the outcome differs by backend. Only a
    // DatabaseFailure that speaks of "readonly" counts as the refusal.
    bool refused = false;
    try {
        insert(readOnly);
    } catch (const DatabaseFailure& failure) {
        refused = true;
        QVERIFY2(failure.message().contains(QLatin1String("readonly")),
                 qPrintable(failure.message()));
    }
    QCOMPARE(refused, databaseRefuses);
    // Works in both directions: where no refusal is expected, the row must really have arrived. A
    // driver that begins to honour the access mode therefore fails here, and its entry in the data
    // table has to change.
    QCOMPARE(mainRows(backend) == before, databaseRefuses);
}

void TrialTest::datesExplained_data()
{
    QTest::addColumn<QString>("lot");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("lines");
    // From 1 July to 15 October is 30 + 31 + 30 + 15 = 106 days. Ninety days after 15 October is
    // 13 January of the following year.
    QTest::newRow("within six months: this year")
        << "A1X1501" << QDate(2024, 7, 1)
        << QStringList{"  年份：2024，今年的 2024/10/15 在今天前後六個月內（相距 106 天）",
                       "  保存期限：2025/01/13（製造日期加 90 天）"};
    // 2026/01/05 lies 357 days before this day and 2027/01/05 only 8 days after it, so the nearer
    // one sets the year.
    QTest::newRow("January lot on 28 December: next year")
        << "PA105A001" << QDate(2026, 12, 28)
        << QStringList{"  年份：2027，今年的 2026/01/05 與今天相距超過六個月；2027 年的離今天最近"
                       "（相距 8 天）",
                       "  製造日期：2027/01/05"};
    QTest::newRow("31 April: no date, the station's message")
        << "C14310" << QDate(2024, 7, 1)
        << QStringList{"  年份：2024，批號的月日在今年不成日期，照今年組成",
                       "    '2024/04/31' is not a valid date."};
}

// The report's dates say which year the import takes and why, as the rows it writes show.
void TrialTest::datesExplained()
{
    QFETCH(QString, lot);
    QFETCH(QDate, today);
    QFETCH(QStringList, lines);
    const Backend backend = testBackend(QStringLiteral("sqlite-file"));
    prepare(backend, {{lot, QStringLiteral("PP-H500"), 1200}});
    const QString report =
        TrialReport(RunTrial({lot, {}}, trialSettings(backend), FixedClock(today)));
    // The report is split first so that a whole line must match, its indentation included, and not
    // just a part of one.
    for (const QString& line : lines)
        QVERIFY2(report.split(QLatin1Char('\n')).contains(line), qPrintable(report));
}

void TrialTest::hostileNames_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("shown"); // as the report shows it
    QTest::newRow("escape and bell")
        << QStringLiteral("PP\x1b[31mRED\x07") << QStringLiteral("PP\\x1b[31mRED\\x07");
    QTest::newRow("newline and a forged verdict")
        << QStringLiteral("PP\n試算：匯入會成功") << QStringLiteral("PP\\n試算：匯入會成功");
    QTest::newRow("carriage return and a forged verdict")
        << QStringLiteral("PP\r試算：匯入會成功") << QStringLiteral("PP\\r試算：匯入會成功");
    // The character check in the test covers control codes such as U+0085 but lets U+2028 and
    // U+202E pass, so for those two the expected text is the proof.
    QTest::newRow("line separator, C1 and a direction override")
        << QStringLiteral("PP\u2028\u0085\u202eX") << QStringLiteral("PP\\u2028\\x85\\u202eX");
    // Each of these is a surrogate pair in a QString, and an escape applied to single units would
    // break it up.
    QTest::newRow("astral characters stay")
        << QStringLiteral("PP-\U00020000\U0001F600") << QStringLiteral("PP-\U00020000\U0001F600");
    QTest::newRow("4,000 characters")
        << QString(4000, QLatin1Char('P')) << QString(4000, QLatin1Char('P'));
}

// A product name from the ERP reaches the report escaped: no control character, no line of
// its own, and the verdict alone on the last line, the only one that reads as one.
void TrialTest::hostileNames()
{
    QFETCH(QString, product);
    QFETCH(QString, shown);
    const Backend backend = testBackend(QStringLiteral("sqlite-file"));
    prepare(backend, {{QStringLiteral("A1X1501"), product, 1200}});
    const QString report = TrialReport(RunTrial(
        {QStringLiteral("A1X1501"), {}}, trialSettings(backend), FixedClock(QDate(2024, 7, 1))));
    const QStringList lines = report.split(QLatin1Char('\n'));
    // Permits the newline, 0x20 to 0x7e, and 0xa0 upwards, which leaves out the C0 codes, DEL and
    // the C1 codes.
    for (const QChar c : report)
        QVERIFY2(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f &&
                                            (c.unicode() < 0x80 || c.unicode() >= 0xa0)),
                 qPrintable(QString::number(c.unicode(), 16)));
    // The closing quote right after the name shows that nothing was cut off or appended, which
    // matters for the name of 4,000 characters.
    QVERIFY2(report.contains(QStringLiteral("品名 = \"") + shown + u'"'), qPrintable(report));
    QCOMPARE(lines.constLast(), TrialReadsPass);
    // Stops before the last line, which holds the real verdict. Lines are trimmed first, so an
    // indented forgery is caught too.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(!lines.at(i).trimmed().startsWith(QStringLiteral("試算：")),
                 qPrintable(lines.at(i)));
}

// The trial's data sources outlive a trial: the second finds the connections of the first.
void TrialTest::sourcesKept()
{
    const Backend backend = testBackend(QStringLiteral("sqlite-file"));
    prepare(backend, {PvcRt1});
    // Declared outside the loop, so both runs share it. The other tests call RunTrial without this
    // argument.
    TrialSources sources;
    const FixedClock today(QDate(2024, 7, 1));
    for (const bool connects : {true, false}) {
        const TrialOutcome outcome =
            RunTrial({PvcRt1.lot, {}}, trialSettings(backend), today, sources);
        // Without this, a run that recorded no statements would pass the loop below unchecked. In
        // the first run each statement must have opened a connection, in the second none may.
        QVERIFY(!outcome.statements.empty());
        for (const TrialStatement& statement : outcome.statements)
            QCOMPARE(statement.connected, connects);
    }
}

// The window's widgets need the application object that this main creates. The moc file is
// included after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TrialTest)
#include "tst_trial.moc"
