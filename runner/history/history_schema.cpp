/*
 * Decides on an open connection whether a database can serve as the device history and whether its
 * newest row can be read. The schema check lists what sqlite_master holds, and compares columns
 * only when the history table is there with nothing foreign beside it. The damage check runs real
 * queries and takes their failure as the finding. Both read SQLite's last error for their message,
 * so no other query may run between a failure and damagedText.
 */
#include "history_schema.h"

#include <sqlite3.h>

namespace ktohost {

namespace {

constexpr const char* kHistoryTable = "device_history";
constexpr const char* kHistoryIndex = "device_history_by_device";

// Our table, column by column: name, declared type, NOT NULL, part of the key.
struct Column {
    const char* name;
    const char* type;
    int notNull;
    int primaryKey;
};

constexpr Column kColumns[] = {
    {"id", "INTEGER", 0, 1},  {"data_id", "INTEGER", 1, 0}, {"saved_at", "TEXT", 1, 0},
    {"record", "BLOB", 1, 0}, {"value1", "REAL", 0, 0},     {"value2", "REAL", 0, 0},
    {"value3", "REAL", 0, 0}, {"value4", "REAL", 0, 0},     {"collected_at", "TEXT", 0, 0},
};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

using Reason = std::optional<std::string>;

std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

// Rows come in declaration order, so the row number picks the expected column. Names and types are
// gathered even after a mismatch, so that the refusal shows the whole table.
Reason tableSchemaRefusal(sqlite3* db)
{
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name, type, \"notnull\", pk FROM "
                           "pragma_table_info('device_history') ORDER BY cid",
                           -1, &info, nullptr) != SQLITE_OK)
        return damagedText(db);
    std::string found;
    bool same = true;
    std::size_t index = 0;
    int rc;
    while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
        const std::string name = columnText(info, 0);
        const std::string type = columnText(info, 1);
        found += (found.empty() ? "" : ", ") + name + " " + type;
        // The bound is tested before the array is read: a tenth column makes same false instead of
        // reading past the nine entries.
        same = same && index < kColumnCount && name == kColumns[index].name &&
               type == kColumns[index].type &&
               sqlite3_column_int(info, 2) == kColumns[index].notNull &&
               sqlite3_column_int(info, 3) == kColumns[index].primaryKey;
        ++index;
    }
    sqlite3_finalize(info);
    if (rc != SQLITE_DONE) return damagedText(db);
    // A table with only the first eight columns matches on every row, so same stays true; the
    // count, 8 against 9, is what refuses it.
    if (!same || index != kColumnCount)
        return "table " + std::string(kHistoryTable) + " has another schema (" + found + ")";
    return std::nullopt;
}

// Runs a query of at most one row on db; false when SQLite could not read
// what it needs.
bool reads(sqlite3* db, const char* sql, int* firstColumn = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    // An empty result counts as read and leaves firstColumn as it was. After a failed prepare the
    // statement is null, which sqlite3_finalize accepts.
    const bool read = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (rc == SQLITE_ROW && firstColumn) *firstColumn = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return read;
}

}  // namespace

std::string damagedText(sqlite3* db)
{
    return std::string("damaged SQLite database: ") + sqlite3_errmsg(db);
}

Reason historySchemaRefusal(sqlite3* db)
{
    sqlite3_stmt* schema = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master", -1, &schema, nullptr) !=
        SQLITE_OK)
        return damagedText(db);
    bool ours = false;
    std::string others;
    int rc;
    while ((rc = sqlite3_step(schema)) == SQLITE_ROW) {
        const std::string type = columnText(schema, 0);
        const std::string name = columnText(schema, 1);
        if (type == "table" && name == kHistoryTable) ours = true;
        else if (!(type == "index" && name == kHistoryIndex))
            others += (others.empty() ? "" : ", ") + type + " " + name;
    }
    sqlite3_finalize(schema);
    if (rc != SQLITE_DONE) return damagedText(db);
    if (!others.empty())
        return "an SQLite database of something else (" + others + ") " +
               (ours ? "besides" : "without") + " table " + kHistoryTable;
    // With neither our table nor anything else the database is still empty, and nothing is
    // refused.
    if (ours) return tableSchemaRefusal(db);
    return std::nullopt;
}

Reason historyDamage(sqlite3* db)
{
    int table = 0;
    int index = 0;
    // The two counts guard the queries after them: without the table or the index those would fail
    // to prepare, and an empty database would pass for damaged. The chain stops at the first
    // failure, so the message is that query's own.
    const bool read =
        // Cells are checked against their page as it is read: a cell that runs
        // past the end of its page is damage, whatever lies beyond it in memory.
        sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr) == SQLITE_OK &&
        reads(db, "SELECT count(*) FROM sqlite_master WHERE name = 'device_history'", &table) &&
        reads(db, "SELECT count(*) FROM sqlite_master WHERE name = 'device_history_by_device'",
              &index) &&
        (table == 0 || reads(db, "SELECT max(id) FROM device_history")) &&
        (index == 0 || reads(db, "SELECT data_id FROM device_history INDEXED BY "
                                 "device_history_by_device ORDER BY data_id DESC, id DESC "
                                 "LIMIT 1"));
    if (!read) return damagedText(db);
    return std::nullopt;
}

}  // namespace ktohost
