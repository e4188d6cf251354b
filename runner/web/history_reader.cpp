/*
 * Answers history queries over one SQLite connection and one prepared statement, both made on the
 * first call of rows() and kept until destruction. The mutex is held for the whole query because
 * the statement's bindings and cursor are shared by all callers. The query sorts newest first so
 * that LIMIT drops the oldest rows; the result is then reversed.
 */
#include "history_reader.h"

#include <algorithm>
#include <stdexcept>

#include <sqlite3.h>

#include "base/record_view.h"
#include "history/history_read_connection.h"

namespace ktohost::web {

namespace {

// saved_at is the host's local wall time "YYYY-MM-DD HH:MM:SS.mmm". The
// values come from the record itself: its REAL columns hold a NaN as NULL.
constexpr const char* kSelect =
    "SELECT id, (julianday(saved_at, 'utc') - 2440587.5) * 86400.0 AS at, collected_at, "
    "record FROM device_history "
    "WHERE data_id = ?1 AND (julianday(saved_at, 'utc') - 2440587.5) * 86400.0 >= ?2 "
    "ORDER BY id DESC LIMIT ?3";

}  // namespace

HistoryReader::HistoryReader(std::string path) : path_(std::move(path)) {}

HistoryReader::~HistoryReader()
{
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    // Both calls accept null, as in a reader never used.
    sqlite3_finalize(select_);
    sqlite3_close(db_);
}

void HistoryReader::open()
{
    if (select_) return;
    const auto fail = [this](const std::string& what) {
        // Built before the close, since sqlite3_errmsg reads from the connection. With db_ null
        // again, the next call starts afresh.
        const std::string text = "history " + path_ + ": " + what + ": " +
                                 (db_ ? sqlite3_errmsg(db_) : "out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error(text);
    };
    try {
        db_ = openHistoryToRead(path_);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("history " + path_ + ": cannot open to read: " + error.what());
    }
    if (sqlite3_prepare_v2(db_, kSelect, -1, &select_, nullptr) != SQLITE_OK)
        fail("cannot read the history");
}

std::vector<HistoryRow> HistoryReader::rows(unsigned int dataId, double since, unsigned int limit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    open();
    sqlite3_bind_int64(select_, 1, dataId);
    sqlite3_bind_double(select_, 2, since);
    // Capped before the cast: 4294967295 would otherwise become -1, which SQLite takes as no
    // limit.
    sqlite3_bind_int(select_, 3, static_cast<int>(std::min(limit, kMaxLimit)));
    std::vector<HistoryRow> rows;
    int rc;
    while ((rc = sqlite3_step(select_)) == SQLITE_ROW) {
        HistoryRow row;
        row.row = sqlite3_column_int64(select_, 0);
        row.savedAt = sqlite3_column_double(select_, 1);
        if (const auto* text = sqlite3_column_text(select_, 2))
            row.collectedAt = reinterpret_cast<const char*>(text);
        const auto* record = static_cast<const unsigned char*>(sqlite3_column_blob(select_, 3));
        if (const auto view =
                viewRecord(record, static_cast<std::size_t>(sqlite3_column_bytes(select_, 3))))
            row.values = view->values;
        rows.push_back(std::move(row));
    }
    // Copied before the reset, and thrown only after it, so that the statement is ready for the
    // next call.
    const std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    sqlite3_reset(select_);
    sqlite3_clear_bindings(select_);
    if (!error.empty()) throw std::runtime_error("history " + path_ + ": cannot read: " + error);
    std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace ktohost::web
