// The raw side on SQLite's C API: three database files opened once (read-write, never
// created, waiting up to 30 s for a lock as the station does), each statement prepared once
// (sqlite3_prepare_v3 with SQLITE_PREPARE_PERSISTENT) and reset for the next values. A
// check and its insert run in one transaction, as the station runs them: "BEGIN IMMEDIATE",
// which takes the database's write lock at once, and "COMMIT", both prepared once too.

#include "RawValues.h"

#include <sqlite3.h>

namespace {

// Owns one connection. The constructor either leaves an open handle or throws, and copying is
// deleted because two owners would close the same handle twice.
struct Database
{
    sqlite3* db = nullptr;

    explicit Database(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // The text belongs to the handle, so it is copied before the close. SQLite usually
            // hands out a handle even when opening fails, and a constructor that throws gets no
            // destructor call, so the handle has to be closed here.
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
        // SQLite numbers parameters from 1. SQLITE_STATIC makes it read the caller's strings in
        // place, so they must outlive the steps below; the next run binds every placeholder again
        // before it steps. Too few values throw from at(), and extra ones are ignored.
        for (int i = 0; i < count; ++i)
            sqlite3_bind_text(m_stmt, i + 1, values.at(i).data(),
                              static_cast<int>(values.at(i).size()), SQLITE_STATIC);
        int rows = 0;
        int step;
        while ((step = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            // Later rows are counted but not copied. When there is no row, `first` stays as the
            // caller passed it.
            if (rows++ == 0 && first) {
                first->clear();
                for (int c = 0; c < sqlite3_column_count(m_stmt); ++c) {
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
                    first->push_back(text ? text : "");
                }
            }
        }
        // Resetting before the check leaves the statement ready for another run even after a
        // failure. The step's error is still there for sqlite3_errmsg afterwards.
        sqlite3_reset(m_stmt);
        if (step != SQLITE_DONE)
            rawFailure(m_sql, sqlite3_errmsg(m_database->db));
        return rows;
    }

private:
    // Shared with the other statements on this connection. The destructor finalizes m_stmt before
    // this member is released, so the last owner closes a connection that has no statement left on
    // it.
    std::shared_ptr<Database> m_database;
    std::string m_sql;
    sqlite3_stmt* m_stmt = nullptr;
};

class SqliteTransactions : public RawTransactions
{
public:
    explicit SqliteTransactions(const std::shared_ptr<Database>& database)
        : m_db(database->db), m_begin(database, "BEGIN IMMEDIATE"), m_commit(database, "COMMIT")
    {
    }

    void begin() override { m_begin.run({}, nullptr); }
    void commit() override { m_commit.run({}, nullptr); }
    void rollback() noexcept override
    {
        // Autocommit is off while an explicit transaction is open. SQLite ends the transaction
        // itself on some errors, and a ROLLBACK would then have nothing to undo.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }

private:
    // Borrowed: m_begin and m_commit share ownership of the connection and so keep this handle
    // open.
    sqlite3* m_db;
    SqliteStatement m_begin, m_commit;
};

} // namespace

std::unique_ptr<Side> makeRawSqliteSide(const RawTargets& targets, const RawStatements& statements)
{
    // Each statement keeps its connection alive after these locals are gone. A transaction must be
    // built on the same Database as its check and insert, since a transaction on another
    // connection would not cover them.
    const auto erp = std::make_shared<Database>(targets.erp);
    const auto queue = std::make_shared<Database>(targets.queue);
    const auto master = std::make_shared<Database>(targets.master);
    RawPrepared prepared;
    prepared.lookupOrder = std::make_unique<SqliteStatement>(erp, statements.lookupOrder);
    prepared.productKnown = std::make_unique<SqliteStatement>(master, statements.productKnown);
    prepared.addProduct = std::make_unique<SqliteStatement>(master, statements.addProduct);
    prepared.queueEntryExists =
        std::make_unique<SqliteStatement>(queue, statements.queueEntryExists);
    prepared.queueLabels = std::make_unique<SqliteStatement>(queue, statements.queueLabels);
    prepared.masterTransactions = std::make_unique<SqliteTransactions>(master);
    prepared.queueTransactions = std::make_unique<SqliteTransactions>(queue);
    return std::make_unique<RawSide>("raw SQLite", std::move(prepared));
}
