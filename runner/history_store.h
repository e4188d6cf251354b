#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ktohost {

// What the history cannot do, naming the file and the reason.
class HistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The host's device history in an SQLite file: one row per saved record with
// the device's data id, the save time, the record bytes and the record's
// decoded fields. Serves the newest record of a device as its cache.
//
// A new or empty file gets the table device_history. Any other file must
// already hold that table with exactly this schema; a file that is not
// SQLite, is damaged, or is an SQLite database of something else is refused
// with a HistoryError and left as it was. Safe to use from several threads.
class HistoryStore {
public:
    static constexpr const char* kTable = "device_history";

    explicit HistoryStore(const std::string& path);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Stores the bytes as given; the decoded columns stay NULL unless they
    // form a 27-byte record with a valid time. Returns the new row's id.
    std::int64_t save(unsigned int dataId, const std::vector<unsigned char>& record);
    // The bytes most recently saved for the device, or nothing.
    std::optional<std::vector<unsigned char>> newest(unsigned int dataId);

private:
    void openChecked();
    void createTable();
    void checkSchema();
    sqlite3_stmt* prepare(const char* sql);
    [[noreturn]] void fail(const std::string& what) const;

    const std::string path_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* selectNewest_ = nullptr;
};

}  // namespace ktohost
