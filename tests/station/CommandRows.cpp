/*
 * Builds the starting contents of the test databases and the rows expected when they are read
 * back, so that a test can compare whole tables. prepare empties a backend and then fills it;
 * mainRows and queueRows read the tables in a fixed order, which makes the lists comparable.
 * knownRow and queuedRow describe what prepare inserts, with NullText for the columns it leaves
 * out, so the inserts and these two functions have to change together.
 */
#include "CommandRows.h"

#include "FixtureSql.h"

// These constants are visible to other files only because the header declares them extern first; a
// const at namespace scope is otherwise private to its file.
const Order PvcRt1{QStringLiteral("A1X1501"), QStringLiteral("PVC-RT1  "), 100};
const Order PvcRa1{QStringLiteral("A1X1501"), QStringLiteral("PVC-RA1"), 50};
const Order AbsSt1{QStringLiteral("B25072"), QStringLiteral("ABS-ST1"), 900};
// The third character of a lot is the month and the next two are the day: here 4 and 31, and April
// has 30 days.
const Order BadDay{QStringLiteral("C14310"), QStringLiteral("PE"), 10};

const QString Success = QStringLiteral("information: 資料匯入標籤成功!!");
const QString NotFound = QStringLiteral("error: 注意~找不到此筆資料~!!LotNo:");
const QString Duplicate = QStringLiteral("error: 注意~是否重覆作匯入動作!!");
const QString Negative = QStringLiteral("error: 注意~預計產量不可為負數!!");
const QString NoProduct = QStringLiteral("error: 注意~此筆資料在ERP中沒有品名，無法匯入~!!LotNo:");
const QString NoLot = QStringLiteral("error: 注意!!請檢查是否有輸入LotNo!!");

void prepare(const Backend& backend, const Orders& orders, const QStringList& known,
             const Rows& queued, LotComparison lots)
{
    resetDatabases(backend, lots);
    for (const Order& order : orders)
        addOrder(backend, order.lot, order.product, order.quantity);
    FixtureSql master(backend.master);
    for (const QString& product : known)
        master.exec(QStringLiteral("INSERT INTO \"MAIN\" (\"F01\") VALUES (?)"), {product});
    FixtureSql queue(backend.queue);
    // Index 1 of a queuedRow is NullText and is skipped, as are the columns after index 3.
    for (const QStringList& row : queued)
        queue.exec(QStringLiteral("INSERT INTO \"列印\" (\"已列印\", \"品名\", \"LotNo\") "
                                  "VALUES (?, ?, ?)"),
                   {row.at(0), row.at(2), row.at(3)});
}

Rows mainRows(const Backend& backend)
{
    return readRows(backend.master, std::nullopt, QStringLiteral("MAIN"), mainColumns(),
                    QStringLiteral("\"F01\", \"F02\""));
}

Rows queueRows(const Backend& backend)
{
    return readRows(backend.queue, std::nullopt, QStringLiteral("列印"), queueColumns(),
                    QStringLiteral("\"品名\", \"已列印\""));
}

QStringList knownRow(const QString& product)
{
    QStringList row{product};
    while (row.size() < 27)
        row << NullText;
    return row;
}

QStringList queuedRow(const QString& product, const QString& lot)
{
    QStringList row{QStringLiteral("V"), NullText, product, lot};
    while (row.size() < 11)
        row << NullText;
    return row;
}

QStringList pvcMain()
{
    return mainRow(QStringLiteral("PVC-RT1"), QStringLiteral("A1X1501"),
                   QStringLiteral("2024/10/15"), QStringLiteral("2025/01/13"),
                   QStringLiteral("再生"), QStringLiteral("0"));
}

QStringList pvcQueue(const QString& labels)
{
    return queueRow(QStringLiteral("PVC-RT1"), QStringLiteral("A1X1501"),
                    QStringLiteral("2024/10/15"), QStringLiteral("2025/01/13"), labels);
}
