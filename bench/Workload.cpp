/*
 * Builds the benchmark's databases and tells the raw side where they are and what to send.
 * createTables resets them, makes the indexes and hands the loading to growTables, which has fill
 * run one generated INSERT ... SELECT per table; an ERP reached through FreeTDS branches off early
 * and gets its orders row by row. The `Table` value picks the setting, password and statement
 * together. rawTargets and rawStatements only translate settings and statement texts and open no
 * connection themselves.
 */
#include "Workload.h"

#include "ConnectionString.h"
#include "DriverPassword.h"
#include "FixtureSql.h"
#include "Keepalive.h"
#include "OdbcSql.h"
#include "Statements.h"

#include <QRegularExpression>
#include <unistd.h>

namespace {

enum class Table
{
    Orders,
    ProductMaster,
    PrintQueue
};

QString settingOf(const Backend& backend, Table table)
{
    return table == Table::Orders          ? backend.erp
           : table == Table::ProductMaster ? backend.master
                                           : backend.queue;
}

QString tableName(Table table)
{
    return table == Table::Orders          ? QStringLiteral("MOCTA")
           : table == Table::ProductMaster ? QStringLiteral("MAIN")
                                           : QStringLiteral("列印");
}

// Only the ERP setting comes with a password of its own; the other two connect with what their
// setting holds.
std::optional<QString> passwordOf(const Backend& backend, Table table)
{
    return table == Table::Orders ? backend.erpPassword : std::nullopt;
}

// Rows `from` to `to` - 1 of a table, numbered i, as one statement that the database runs.
QString generated(bool postgres, Table table, int from, int to)
{
    // Seven digits with leading zeros: i = 42 gives 0000042 in either dialect.
    const QString number =
        postgres ? QStringLiteral("lpad(i::text, 7, '0')") : QStringLiteral("printf('%07d', i)");
    // In the templates "#" stands for the padded number, %1 for SQLite's WITH clause and %2 for
    // the source of the rows.
    QString insert;
    if (table == Table::Orders) {
        // The lots as benchLot makes them: "PA105" and i in six digits.
        const QString lot = postgres ? QStringLiteral("lpad(i::text, 6, '0')")
                                     : QStringLiteral("printf('%06d', i)");
        // Row 42 becomes lot PA105000042, product PP-0000042 and quantity 142; quantities run from
        // 100 to 999 and then repeat, so row 950 has 150.
        insert = QStringLiteral("INSERT INTO \"MOCTA\" (\"TA001\", \"TA002\", \"TA006\", "
                                "\"TA015\") %1 SELECT '5101', 'PA105' || ") +
                 lot + QStringLiteral(", 'PP-' || #, 100 + i % 900 FROM %2");
    } else if (table == Table::ProductMaster) {
        // No column list here, so the values must match the table's columns in number and order.
        // The GEN- prefix keeps these products apart from the PP- ones of the orders.
        insert = QStringLiteral("INSERT INTO \"MAIN\" %1 SELECT 'GEN-' || #, 'PA' || #, '01', "
                                "'2025/01/15', '2025/04/15', '90', '新材', '0', '18', 'kg', "
                                "'合格品', '1', 'MV2730', 'Melvora', 'RE011', 'A', "
                                "' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ' FROM %2");
    } else {
        // Every tenth row (0, 10, 20, ...) has a blank first column and the others 'Y', so 100
        // rows hold 10 blank ones. The values go by column position here too.
        insert = QStringLiteral("INSERT INTO \"列印\" %1 SELECT CASE WHEN i % 10 = 0 THEN ' ' "
                                "ELSE 'Y' END, 'X', 'GEN-' || #, 'PA' || #, '2025/01/15', "
                                "'2025/04/15', '90', '01', '合格品', '1', '69' FROM %2");
    }
    // SQLite's '%07d' enters the text here and survives arg(), which fills the lowest-numbered
    // markers first, %1 and %2.
    insert.replace(QLatin1Char('#'), number);
    if (postgres)
        return insert.arg(QString(),
                          QStringLiteral("generate_series(%1, %2) AS g(i)").arg(from).arg(to - 1));
    // `to` itself is left out: 0 to 3 gives 0, 1, 2, as generate_series does with its inclusive
    // end of `to` - 1. The first SELECT yields `from` without a check, so the range must hold at
    // least one row.
    return insert.arg(QStringLiteral("WITH RECURSIVE g(i) AS (SELECT %1 UNION ALL "
                                     "SELECT i + 1 FROM g WHERE i + 1 < %2)")
                          .arg(from)
                          .arg(to),
                      QStringLiteral("g"));
}

void fill(const Backend& backend, Table table, int from, int to)
{
    FixtureSql sql(settingOf(backend, table), passwordOf(backend, table));
    sql.exec(generated(sql.isPostgres(), table, from, to));
    // What autovacuum would do next, done now so that it does not run while the bench times.
    if (sql.isPostgres())
        sql.exec(QStringLiteral("VACUUM ANALYZE %1").arg(quoted(tableName(table))));
}

void index(const Backend& backend, Table table, const QString& statement)
{
    FixtureSql sql(settingOf(backend, table), passwordOf(backend, table));
    sql.exec(statement);
}

// Connects without a password, so it suits the print queue and the product master, not an ERP that
// needs one.
int count(const QString& setting, const QString& table)
{
    FixtureSql sql(setting);
    return sql.rows(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table), QString())
        .value(0)
        .value(0)
        .toInt();
}

// The ERP on the tests' TDS server: orders 0 to rows - 1 as createTables writes them, one
// insert at a time (the server makes no rows of its own), without an index (it keeps none).
void fillTdsErp(const Backend& backend, int rows)
{
    OdbcSql sql(backend.erp, backend.erpPassword);
    for (int i = 0; i < rows; ++i) {
        const QString lot = QString::fromStdString(benchLot(i)).leftJustified(11);
        sql.exec(QStringLiteral("INSERT INTO \"MOCTA\" (\"TA001\", \"TA002\", \"TA006\", "
                                "\"TA015\") VALUES (?, ?, ?, ?)"),
                 {QStringLiteral("5101"), lot, QString::fromStdString(benchProduct(i)),
                  double(benchQuantity(i))});
    }
}

// Turns {name} into "name" and :name into ?, so `{LotNo} = :lot` becomes `"LotNo" = ?`. The names
// are lost: values must be bound in order of appearance, and a parameter used twice needs its
// value twice.
std::string raw(const Statement& statement)
{
    static const QRegularExpression identifier(QStringLiteral("\\{([^{}]+)\\}"));
    static const QRegularExpression parameter(QStringLiteral(":[A-Za-z_][A-Za-z0-9_]*"));
    QString text = statement.text;
    text.replace(identifier, QStringLiteral("\"\\1\""));
    text.replace(parameter, QStringLiteral("?"));
    return text.toStdString();
}

} // namespace

void createTables(const Backend& backend, int rows)
{
    resetDatabases(backend);
    if (namesFreeTds(backend.erp))
        return fillTdsErp(backend, rows);
    // The indexes exist before the first row, so the ANALYZE after each PostgreSQL load already
    // sees them.
    index(backend, Table::Orders,
          QStringLiteral("CREATE INDEX \"IX_MOCTA_TA002\" "
                         "ON \"MOCTA\" (\"TA002\")"));
    index(backend, Table::ProductMaster,
          QStringLiteral("CREATE INDEX \"IX_MAIN_F01\" "
                         "ON \"MAIN\" (\"F01\")"));
    index(backend, Table::PrintQueue,
          QStringLiteral("CREATE INDEX \"IX_列印_品名_LotNo\" "
                         "ON \"列印\" (\"品名\", \"LotNo\")"));
    growTables(backend, 0, rows);
}

// To extend a filled database, `from` must be the former `to`: 0 to 1000, then 1000 to 5000. An
// overlap would generate the same lots and products again.
void growTables(const Backend& backend, int from, int to)
{
    for (Table table : {Table::Orders, Table::ProductMaster, Table::PrintQueue})
        fill(backend, table, from, to);
    ::sync(); // the rows written out now rather than while the bench times
}

std::pair<int, int> writtenRows(const Backend& backend)
{
    return {count(backend.master, QStringLiteral("MAIN")),
            count(backend.queue, QStringLiteral("列印"))};
}

RawTargets rawTargets(const Backend& backend)
{
    const QLatin1String sqlite("sqlite:");
    RawTargets targets;
    // The ERP setting decides for all three databases, so they must be of one kind: with SQLite,
    // "sqlite:" is cut off by length, without looking at the other settings.
    targets.sqliteFiles = backend.erp.startsWith(sqlite);
    const auto target = [&](const QString& setting, const std::optional<QString>& password) {
        if (targets.sqliteFiles)
            return setting.mid(sqlite.size()).toStdString();
        // What the station's connections add to the string (Connection::connect), so that
        // the raw side speaks to the driver as the station does.
        const QString odbc =
            withKeepalive(withTransactionRollback(withEncryption(withTdsVersion(setting))));
        // With a password the result carries it in readable form, so it must stay in memory and
        // out of logs and messages.
        return (password ? withPassword(odbc, *password) : odbc).toStdString();
    };
    targets.erp = target(backend.erp, backend.erpPassword);
    targets.queue = target(backend.queue, std::nullopt);
    targets.master = target(backend.master, std::nullopt);
    return targets;
}

RawStatements rawStatements()
{
    // The list fills RawStatements by position and its entries are all strings, so a swapped pair
    // would still compile.
    return {raw(Sql::LookupOrder), raw(Sql::ProductKnown), raw(Sql::AddProduct),
            raw(Sql::QueueEntryExists), raw(Sql::QueueLabels)};
}
