#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ktohost::web {

struct HistoryRow {
    std::int64_t row = 0;
    double savedAt = 0.0;  // seconds since the epoch
    std::string collectedAt;
    // The record's own floats, bit for bit; none for a record that is not 27 bytes.
    std::optional<std::array<float, 4>> values;
};

// Reads the device history that ktohost's HistoryStore writes, over a
// connection of its own that writes no row (see openHistoryToRead): when
// the page closes after the store, it folds the log into the file and
// leaves no -wal or -shm. Safe to use from several threads.
class HistoryReader {
public:
    static constexpr unsigned int kMaxLimit = 10000;

    // Opens on first use; throws std::runtime_error naming the file.
    explicit HistoryReader(std::string path);
    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // The newest `limit` rows of the device saved at or after `since`,
    // oldest first.
    std::vector<HistoryRow> rows(unsigned int dataId, double since, unsigned int limit);

private:
    void open();

    const std::string path_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

}  // namespace ktohost::web
