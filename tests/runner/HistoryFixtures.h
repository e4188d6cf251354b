#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "history/history_store.h"

namespace historytest {

using Bytes = std::vector<unsigned char>;

// A 27-byte record: data id, four values, ttime year/month/day/hour/minute/second.
Bytes Record(std::uint32_t dataId, std::array<float, 4> values, unsigned year, unsigned char month,
             unsigned char day, unsigned char hour, unsigned char minute, unsigned char second);
Bytes SomeRecord(std::uint32_t dataId, float first = 1.0f);

// Saves and waits for the report.
ktohost::SaveResult SaveNow(ktohost::HistoryStore& store, unsigned int dataId, const Bytes& record);

// An open connection of another program.
class Connection {
public:
    explicit Connection(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const std::string& sql);

private:
    sqlite3* db_ = nullptr;
};

void Exec(const std::string& path, const std::string& sql);

// What a folder holds: every file's bytes and every folder, by path.
std::map<std::string, std::string> Contents(const std::string& folder);

// The files that differ between two Contents, each with what became of it,
// or empty.
std::string ChangedFiles(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after);

// Copies a database and what lies beside it (-wal, -shm, -journal) to
// "history.db" while the connection that wrote them is still open: the
// files as they are when that program is killed.
void CopyAsKilled(const std::string& from);

// A history of ours with a row for each of the data ids 1..rows, closed
// cleanly; first is the first value of each record.
void MakeOurs(const std::string& path, std::uint32_t rows = 50, float first = 1.0f);

// Another program's table and its two rows.
extern const char* const kOtherProgram;

}  // namespace historytest
