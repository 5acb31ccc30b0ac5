// The raw side on SQLite's C API: three database files opened once (read-write, never
// created, waiting up to 30 s for a lock as the station does), each statement prepared once
// (sqlite3_prepare_v3 with SQLITE_PREPARE_PERSISTENT) and reset for the next values.

#include "RawValues.h"

#include <sqlite3.h>

namespace {

struct Database
{
    sqlite3* db = nullptr;

    explicit Database(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db);
            sqlite3_close(db);
            rawFailure(path, message);
        }
        sqlite3_busy_timeout(db, 30000);
    }
    ~Database() { sqlite3_close(db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
};

class SqliteStatement : public RawStatement
{
public:
    SqliteStatement(std::shared_ptr<Database> database, const std::string& sql)
        : m_database(std::move(database)), m_sql(sql)
    {
        if (sqlite3_prepare_v3(m_database->db, sql.c_str(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            rawFailure(sql, sqlite3_errmsg(m_database->db));
    }
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    int run(const std::vector<std::string>& values, std::vector<std::string>* first) override
    {
        const int count = sqlite3_bind_parameter_count(m_stmt);
        for (int i = 0; i < count; ++i)
            sqlite3_bind_text(m_stmt, i + 1, values.at(i).data(),
                              static_cast<int>(values.at(i).size()), SQLITE_STATIC);
        int rows = 0;
        int step;
        while ((step = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            if (rows++ == 0 && first) {
                first->clear();
                for (int c = 0; c < sqlite3_column_count(m_stmt); ++c) {
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
                    first->push_back(text ? text : "");
                }
            }
        }
        sqlite3_reset(m_stmt);
        if (step != SQLITE_DONE)
            rawFailure(m_sql, sqlite3_errmsg(m_database->db));
        return rows;
    }

private:
    std::shared_ptr<Database> m_database;
    std::string m_sql;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace

std::unique_ptr<Side> makeRawSqliteSide(const RawTargets& targets, const RawStatements& statements)
{
    const auto erp = std::make_shared<Database>(targets.erp);
    const auto queue = std::make_shared<Database>(targets.queue);
    const auto master = std::make_shared<Database>(targets.master);
    return std::make_unique<RawSide>(
        "raw SQLite", std::make_unique<SqliteStatement>(erp, statements.lookupOrder),
        std::make_unique<SqliteStatement>(master, statements.productKnown),
        std::make_unique<SqliteStatement>(master, statements.addProduct),
        std::make_unique<SqliteStatement>(queue, statements.queueEntryExists),
        std::make_unique<SqliteStatement>(queue, statements.queueLabels));
}
