/*
 * Builds the database files and records that the history tests run on, and compares folders before
 * and after. Record lays out the raw bytes that SomeRecord fills with fixed values; SaveNow and
 * MakeOurs pass such records to a HistoryStore, while Connection and Exec act as a foreign program
 * through plain SQLite. CopyAsKilled has to run while the writer is still open, because a clean
 * close of the last connection folds the log in and deletes it.
 */
#include "HistoryFixtures.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "RunnerRun.h"

namespace historytest {

using namespace std::chrono_literals;

const char* const kOtherProgram =
    "CREATE TABLE readings (at TEXT, value REAL);"
    "INSERT INTO readings VALUES ('monday', 1.5), ('tuesday', 2.5);";

Bytes Record(std::uint32_t dataId, std::array<float, 4> values, unsigned year, unsigned char month,
             unsigned char day, unsigned char hour, unsigned char minute, unsigned char second)
{
    // Bytes 0-3 hold the id, 4-19 the four floats, 20-26 the time. The year goes low byte first:
    // 2025 is 0x07E9, stored as E9 07.
    Bytes bytes(27);
    std::memcpy(bytes.data(), &dataId, 4);
    std::memcpy(bytes.data() + 4, values.data(), 16);
    const unsigned char stamp[7] = {static_cast<unsigned char>(year & 0xFF),
                                    static_cast<unsigned char>(year >> 8), month, day, hour, minute,
                                    second};
    std::memcpy(bytes.data() + 20, stamp, 7);
    return bytes;
}

Bytes SomeRecord(std::uint32_t dataId, float first)
{
    return Record(dataId, {first, 2.0f, 3.0f, 4.0f}, 2025, 1, 1, 0, 0, 0);
}

ktohost::SaveResult SaveNow(ktohost::HistoryStore& store, unsigned int dataId, const Bytes& record)
{
    std::promise<ktohost::SaveResult> reported;
    store.save(dataId, record,
               [&reported](const ktohost::SaveResult& result) { reported.set_value(result); });
    auto future = reported.get_future();
    // A report that does not come within ten seconds turns into a failed result with row 0, so a
    // test fails instead of hanging.
    if (future.wait_for(10s) != std::future_status::ready) return ktohost::SaveResult{0, "no report"};
    return future.get();
}

Connection::Connection(const std::string& path)
{
    // sqlite3_open normally hands back a handle even when it fails, so the destructor closes it in
    // both cases.
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
}

Connection::~Connection()
{
    sqlite3_close(db_);
}

void Connection::exec(const std::string& sql)
{
    // A failed ASSERT leaves only this method; the calling test goes on.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr))
        << sql << ": " << sqlite3_errmsg(db_);
}

void Exec(const std::string& path, const std::string& sql)
{
    Connection(path).exec(sql);
}

std::map<std::string, std::string> Contents(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        // Folders get a marker in place of bytes, so that one created or removed shows up in a
        // comparison too.
        contents[path] = entry.is_directory() ? "<folder>" : runnertest::FileBytes(path);
    }
    return contents;
}

std::string ChangedFiles(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after)
{
    std::string changes;
    for (const auto& [path, bytes] : before) {
        const auto now = after.find(path);
        if (now == after.end()) changes += path + " removed; ";
        else if (now->second != bytes) changes += path + " changed; ";
    }
    for (const auto& entry : after) {
        if (!before.count(entry.first)) changes += entry.first + " created; ";
    }
    return changes;
}

void CopyAsKilled(const std::string& from)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        // copy_file throws if its target exists, so no history.db or companion of the same suffix
        // may be there yet.
        if (std::filesystem::exists(from + suffix))
            std::filesystem::copy_file(from + suffix, std::string("history.db") + suffix);
    }
}

void MakeOurs(const std::string& path, std::uint32_t rows, float first)
{
    ktohost::HistoryStore store(path);
    // Nobody waits for these saves; closing the store at the end of the function commits them.
    for (std::uint32_t id = 1; id <= rows; ++id) store.save(id, SomeRecord(id, first), nullptr);
}

}  // namespace historytest
