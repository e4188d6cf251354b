/*
 * Keeps device records in one SQLite table through a single connection and two statements prepared
 * once. Construction opens the file, judges from its schema whether to create the table, check it
 * or refuse the file, and only then prepares the statements, which need the table to exist. After
 * that save and newest bind, step and reset those statements, so each holds the mutex for the
 * whole use. Reported failures leave through fail, which throws a HistoryError that names the
 * path.
 */
#include "history_store.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

#include <sqlite3.h>

#include "record_view.h"

namespace ktohost {

namespace {

// Our table, column by column: name, declared type, NOT NULL, part of the key.
struct Column {
    const char* name;
    const char* type;
    int notNull;
    int primaryKey;
};

// checkSchema compares the table with these rows in this order, so they must stay in step with
// kCreateTable; otherwise a file made by createTable would be refused at its next opening. The id
// has 0 for NOT NULL because it is declared only as PRIMARY KEY.
constexpr Column kColumns[] = {
    {"id", "INTEGER", 0, 1},       {"data_id", "INTEGER", 1, 0}, {"saved_at", "TEXT", 1, 0},
    {"record", "BLOB", 1, 0},      {"value1", "REAL", 0, 0},     {"value2", "REAL", 0, 0},
    {"value3", "REAL", 0, 0},      {"value4", "REAL", 0, 0},     {"collected_at", "TEXT", 0, 0},
};

constexpr const char* kCreateTable =
    "CREATE TABLE device_history ("
    "id INTEGER PRIMARY KEY, data_id INTEGER NOT NULL, saved_at TEXT NOT NULL, "
    "record BLOB NOT NULL, value1 REAL, value2 REAL, value3 REAL, value4 REAL, "
    "collected_at TEXT)";
constexpr const char* kIndex = "device_history_by_device";
constexpr const char* kCreateIndex =
    "CREATE INDEX device_history_by_device ON device_history (data_id, id)";

// Local wall time with milliseconds, as the host's clock shows it.
std::string nowText()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder is the part of a second that strftime cannot write: 1700000000042 ms gives 42,
    // appended below as ".042".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(millis));
    return text;
}

std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

// Resets a statement and its bindings when a use of it ends, also by an exception.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse()
    {
        // The reset ends the statement's run so that it can be bound again. Clearing the bindings
        // turns them to NULL; without it, a record that has no decoded fields would be stored with
        // those of the one before.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* statement_;
};

}  // namespace

HistoryStore::HistoryStore(const std::string& path) : path_(path)
{
    try {
        openChecked();
        insert_ = prepare(
            "INSERT INTO device_history (data_id, saved_at, record, value1, value2, value3, "
            "value4, collected_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // Newest means the highest id, not the latest saved_at, so a host clock that was set back
        // does not change the answer.
        selectNewest_ =
            prepare("SELECT record FROM device_history WHERE data_id = ? ORDER BY id DESC LIMIT 1");
    } catch (...) {
        // The destructor does not run when the constructor throws, so what was made so far is
        // released here. Null is accepted by all three calls, and the statements go first because
        // sqlite3_close refuses a connection that still has some.
        sqlite3_finalize(insert_);
        sqlite3_finalize(selectNewest_);
        sqlite3_close(db_);
        throw;
    }
}

HistoryStore::~HistoryStore()
{
    sqlite3_finalize(insert_);
    sqlite3_finalize(selectNewest_);
    sqlite3_close(db_);
}

void HistoryStore::fail(const std::string& what) const
{
    throw HistoryError("history " + path_ + ": " + what);
}

sqlite3_stmt* HistoryStore::prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
        fail(std::string("cannot prepare a statement: ") + sqlite3_errmsg(db_));
    return statement;
}

// Opens read-write (creating a missing file) and decides from the schema
// alone, before anything is written, whether the file is ours.
void HistoryStore::openChecked()
{
    // A failed open usually still yields a handle, which holds the message and has to be closed;
    // it is null only when memory ran out.
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        fail(std::string("cannot open: ") + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);

    sqlite3_stmt* schema = nullptr;
    // Opening does not read the file's content yet. This query is the first to do so, and a file
    // that is no database shows itself here.
    int rc = sqlite3_prepare_v2(db_, "SELECT type, name FROM sqlite_master", -1, &schema, nullptr);
    if (rc != SQLITE_OK) {
        // Extended codes keep the primary code in their low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xFF
        // is 11, SQLITE_CORRUPT.
        const int primary = sqlite3_errcode(db_) & 0xFF;
        if (primary == SQLITE_NOTADB) fail("not an SQLite database; left untouched");
        if (primary == SQLITE_CORRUPT) fail("damaged SQLite database; left untouched");
        fail(std::string("cannot read the schema: ") + sqlite3_errmsg(db_));
    }
    bool ours = false;
    std::string others;
    while ((rc = sqlite3_step(schema)) == SQLITE_ROW) {
        const std::string type = columnText(schema, 0);
        const std::string name = columnText(schema, 1);
        if (type == "table" && name == kTable) ours = true;
        else if (name != kIndex) others += (others.empty() ? "" : ", ") + type + " " + name;
    }
    sqlite3_finalize(schema);
    if (rc != SQLITE_DONE) fail(std::string("damaged SQLite database: ") + sqlite3_errmsg(db_) +
                                "; left untouched");

    if (ours) {
        checkSchema();
    } else if (!others.empty()) {
        fail("an SQLite database of something else (" + others + ") without table " +
             kTable + "; left untouched");
    } else {
        createTable();
    }
    // Ours from here on: appends without a sync per round.
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

void HistoryStore::createTable()
{
    // One transaction, so that the file never holds the table without its index. IMMEDIATE takes
    // the write lock at the start instead of at the first CREATE.
    const std::string sql = std::string("BEGIN IMMEDIATE; ") + kCreateTable + "; " +
                            kCreateIndex + "; COMMIT";
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied first, because the calls below free the message or replace the connection's own.
        const std::string text = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        fail("cannot create table " + std::string(kTable) + ": " + text);
    }
}

void HistoryStore::checkSchema()
{
    sqlite3_stmt* info = prepare(
        "SELECT name, type, \"notnull\", pk FROM pragma_table_info('device_history') ORDER BY cid");
    std::string found;
    bool same = true;
    std::size_t index = 0;
    int rc;
    while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
        const std::string name = columnText(info, 0);
        const std::string type = columnText(info, 1);
        const int notNull = sqlite3_column_int(info, 2);
        const int primaryKey = sqlite3_column_int(info, 3);
        found += (found.empty() ? "" : ", ") + name + " " + type;
        const std::size_t count = sizeof kColumns / sizeof kColumns[0];
        // One mismatch keeps same false for good. The index is tested before kColumns is read, so
        // a tenth column counts as a mismatch instead of reading past the nine entries.
        same = same && index < count && name == kColumns[index].name &&
               type == kColumns[index].type && notNull == kColumns[index].notNull &&
               primaryKey == kColumns[index].primaryKey;
        ++index;
    }
    sqlite3_finalize(info);
    if (rc != SQLITE_DONE) fail(std::string("cannot read the table's schema: ") + sqlite3_errmsg(db_));
    // The count catches missing columns: a table with just the first eight matches row by row but
    // ends with index 8, not 9.
    if (!same || index != sizeof kColumns / sizeof kColumns[0])
        fail("table " + std::string(kTable) + " has another schema (" + found +
             "); left untouched");
}

std::int64_t HistoryStore::save(unsigned int dataId, const std::vector<unsigned char>& record)
{
    const auto view = viewRecord(record.data(), record.size());
    const std::string savedAt = nowText();
    std::lock_guard<std::mutex> lock(mutex_);
    // Declared after the lock and so destroyed before it: the statement is reset while the mutex
    // is still held.
    StatementUse use(insert_);
    sqlite3_bind_int64(insert_, 1, dataId);
    sqlite3_bind_text(insert_, 2, savedAt.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert_, 3, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT);
    // Without a view, parameters 4 to 8 stay unbound, which SQLite stores as NULL.
    if (view) {
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_double(insert_, 4 + i, static_cast<double>(view->values[i]));
        if (!view->collectedAt.empty())
            sqlite3_bind_text(insert_, 8, view->collectedAt.c_str(), -1, SQLITE_TRANSIENT);
    }
    if (sqlite3_step(insert_) != SQLITE_DONE)
        fail(std::string("cannot save a record: ") + sqlite3_errmsg(db_));
    // The id column is the table's rowid. Reading it under the mutex keeps another thread's save
    // from coming in between.
    return sqlite3_last_insert_rowid(db_);
}

std::optional<std::vector<unsigned char>> HistoryStore::newest(unsigned int dataId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    StatementUse use(selectNewest_);
    sqlite3_bind_int64(selectNewest_, 1, dataId);
    const int rc = sqlite3_step(selectNewest_);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(std::string("cannot read the newest record: ") + sqlite3_errmsg(db_));
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(selectNewest_, 0));
    const int size = sqlite3_column_bytes(selectNewest_, 0);
    // Copied because the column's bytes are valid only until the statement is reset, which happens
    // on return.
    return std::vector<unsigned char>(bytes, bytes + size);
}

}  // namespace ktohost
