/*
 * Compares a password with the configured one first and only then looks for it in the server's
 * SQLite database. The database is opened anew for each such check, so a row committed before a
 * login counts for that login.
 */
#include "Accounts.h"

#include "Session.h"

#include <sqlite3.h>

bool acceptsPassword(const ServerConfig& config, const QString& password)
{
    if (password == config.password)
        return true;
    sqlite3* db = nullptr;
    bool found = false;
    // If the open or the prepare fails, for instance because the table does not exist, found stays
    // false and the password is refused.
    if (sqlite3_open_v2(config.database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        // Waits up to five seconds for a lock that a writing test holds, instead of failing at
        // once.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM tds_password WHERE password = ?", -1, &statement,
                               nullptr) == SQLITE_OK) {
            // The length is in bytes, two for each UTF-16 unit, so a password of eight units
            // passes 16.
            sqlite3_bind_text16(statement, 1, password.utf16(), int(password.size() * 2),
                                SQLITE_TRANSIENT);
            found = sqlite3_step(statement) == SQLITE_ROW;
        }
        sqlite3_finalize(statement);
    }
    // The handle is closed even after a failed open, since SQLite may hand one out then too;
    // closing null does nothing.
    sqlite3_close(db);
    return found;
}
