#include "history_read_connection.h"

#include <stdexcept>

#include <sqlite3.h>

#include "sqlite_uri.h"

namespace ktohost {

sqlite3* openHistoryToRead(const std::string& path)
{
    sqlite3* db = nullptr;
    const bool opened = sqlite3_open_v2(sqliteUri(path).c_str(), &db,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                                        nullptr) == SQLITE_OK &&
                        sqlite3_exec(db, "PRAGMA query_only=ON", nullptr, nullptr, nullptr) ==
                            SQLITE_OK;
    if (!opened) {
        // Copied before the close, since the message belongs to the handle.
        const std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error(reason);
    }
    sqlite3_busy_timeout(db, 2000);
    return db;
}

}  // namespace ktohost
