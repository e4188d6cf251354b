#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ktohost {

// What the history cannot do, naming the file and the reason.
class HistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How one save ended: committed as row, or not saved for the reason failure.
struct SaveResult {
    std::int64_t row = 0;
    std::string failure;

    bool saved() const { return failure.empty(); }
};

// The host's device history in an SQLite file: one row per saved record with
// the device's data id, the save time, the record bytes and the record's
// decoded fields. Serves the newest record of a device as its cache.
//
// A new or empty file gets the table device_history; an existing file must
// hold that table with exactly this schema and nothing else. Anything else
// (see refusal) is refused with a HistoryError before SQLite opens it for
// writing, and left exactly as it was.
//
// Saves are queued and committed together by a thread of the store, at
// most once per commit interval; each is reported once its transaction is
// committed, so a report survives the process being killed. Safe to use
// from several threads.
class HistoryStore {
public:
    static constexpr const char* kTable = "device_history";
    static constexpr std::chrono::milliseconds kDefaultCommitInterval{100};
    // A checkpoint (a sync of the log, after which its saves survive a
    // power cut) follows the first commit this long after the last one.
    static constexpr std::chrono::seconds kCheckpointEvery{10};

    using SaveDone = std::function<void(const SaveResult&)>;

    // The message a HistoryStore on path would be refused with, or nothing
    // when it would open it. Creates and changes nothing. A path that is a
    // symbolic link is inspected, and opened, as its target: the files
    // beside the target are the ones SQLite uses.
    static std::optional<std::string> refusal(const std::string& path);

    explicit HistoryStore(const std::string& path,
                          std::chrono::milliseconds commitInterval = kDefaultCommitInterval);
    // Closes it (see close).
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Queues the bytes as given; the decoded columns stay NULL unless they
    // form a 27-byte record with a valid time. done runs on the store's
    // thread once the save is committed or has failed.
    void save(unsigned int dataId, std::vector<unsigned char> record, SaveDone done);
    // Returns once every save queued before the call has been reported.
    void flush();
    // The bytes most recently committed for the device, or nothing.
    std::optional<std::vector<unsigned char>> newest(unsigned int dataId);

    // Commits and reports what is queued, then closes the file: cleanly,
    // with no -wal or -shm left beside it (once no other connection has it
    // open), or, when the last checkpoint fails (a full disk, say), with
    // the message that names what it leaves beside the file and why.
    // A save afterwards is reported as not saved at once; newest() throws.
    // Calling it again gives nothing.
    std::optional<std::string> close();

private:
    struct Pending {
        unsigned int dataId;
        std::string savedAt;
        std::vector<unsigned char> record;
        SaveDone done;
    };

    void open();
    void execute(const char* sql, const char* what);
    sqlite3_stmt* prepare(const char* sql);
    [[noreturn]] void fail(const std::string& what) const;
    void commitLoop();
    std::vector<SaveResult> commit(const std::vector<Pending>& batch);
    std::string insert(const Pending& pending, SaveResult& result);
    void checkpoint();

    const std::string path_;        // as given, for messages
    const std::string targetName_;  // the file SQLite keeps it in (see historyTarget)
    const std::string target_;      // that file's absolute path, which a move of the run keeps
    const std::chrono::milliseconds commitInterval_;
    std::mutex dbMutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* selectNewest_ = nullptr;

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::condition_variable reported_;
    std::vector<Pending> queue_;
    std::uint64_t queued_ = 0;
    std::uint64_t reportedCount_ = 0;
    unsigned int flushing_ = 0;
    bool stopping_ = false;
    bool closed_ = false;
    std::thread committer_;
};

}  // namespace ktohost
