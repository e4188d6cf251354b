#include "history_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <utility>

#include <sqlite3.h>

#include "history_store_probe.h"
#include "history_target.h"
#include "sqlite_uri.h"
#include "base/record_view.h"

namespace ktohost {

namespace {

// Our table and its index; an existing history of ours is left as it is.
constexpr const char* kCreateTable =
    "BEGIN IMMEDIATE; "
    "CREATE TABLE IF NOT EXISTS device_history ("
    "id INTEGER PRIMARY KEY, data_id INTEGER NOT NULL, saved_at TEXT NOT NULL, "
    "record BLOB NOT NULL, value1 REAL, value2 REAL, value3 REAL, value4 REAL, "
    "collected_at TEXT); "
    "CREATE INDEX IF NOT EXISTS device_history_by_device ON device_history (data_id, id); "
    "COMMIT";

// Local wall time with milliseconds, as the host's clock shows it. The
// date and time of the current second are worked out once: thousands of
// devices save within one second, and localtime_r takes a process-wide lock.
std::string nowText()
{
    static std::mutex mutex;
    static std::time_t cachedSecond = -1;
    static char cached[32];
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (seconds != cachedSecond) {
            std::tm local{};
            localtime_r(&seconds, &local);
            std::strftime(cached, sizeof cached, "%Y-%m-%d %H:%M:%S", &local);
            cachedSecond = seconds;
        }
        text = cached;
    }
    const char fraction[] = {'.', static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
                             static_cast<char>('0' + millis % 10)};
    return text.append(fraction, sizeof fraction);
}

// Resets a statement and its bindings when a use of it ends, also by an exception.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse()
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* statement_;
};

}  // namespace

std::optional<std::string> HistoryStore::refusal(const std::string& path)
{
    auto reason = historyRefusal(historyTarget(path));
    if (reason) return "history " + path + ": " + *reason;
    return std::nullopt;
}

HistoryStore::HistoryStore(const std::string& path, std::chrono::milliseconds commitInterval)
    : path_(path),
      targetName_(historyTarget(path)),
      target_(std::filesystem::absolute(targetName_).string()),
      commitInterval_(commitInterval)
{
    if (auto reason = refusal(path)) throw HistoryError(*reason);
    std::vector<std::string> made;  // what the open may make that is not there yet
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat info {};
        if (::lstat((target_ + suffix).c_str(), &info) != 0) made.push_back(target_ + suffix);
    }
    try {
        open();
    } catch (...) {
        sqlite3_finalize(insert_);
        sqlite3_finalize(selectNewest_);
        // A failed open leaves the history and what lies beside it as it found
        // them: no checkpoint on closing (which would delete the -wal), and
        // none of the files that the open made.
        if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(db_);
        for (const auto& file : made) ::unlink(file.c_str());
        throw;
    }
    committer_ = std::thread([this] { commitLoop(); });
}

HistoryStore::~HistoryStore()
{
    close();
}

std::optional<std::string> HistoryStore::close()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (closed_) return std::nullopt;
        closed_ = stopping_ = true;
    }
    queueChanged_.notify_all();
    committer_.join();
    std::lock_guard<std::mutex> lock(dbMutex_);
    sqlite3_finalize(insert_);
    sqlite3_finalize(selectNewest_);
    insert_ = selectNewest_ = nullptr;
    // The last connection checkpoints the log and removes -wal and -shm;
    // a checkpoint made here first says why it could not (without waiting
    // for readers).
    std::string failure;
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) !=
        SQLITE_OK)
        failure = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    std::vector<std::string> left;
    for (const char* suffix : {"-wal", "-shm"}) {
        struct stat info {};
        if (::lstat((target_ + suffix).c_str(), &info) == 0) left.push_back(targetName_ + suffix);
    }
    // Another connection (the page's reader) may keep them a while; only
    // a failed checkpoint leaves them for the next run.
    if (failure.empty() || left.empty()) return std::nullopt;
    std::string files = left.front();
    if (left.size() > 1) files += " and " + left.back();
    return "history " + path_ + ": " + files + " left beside it, with saves the file lacks: " +
           "the last checkpoint failed (" + failure + ")";
}

void HistoryStore::fail(const std::string& what) const
{
    throw HistoryError("history " + path_ + ": " + what);
}

void HistoryStore::execute(const char* sql, const char* what)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        fail(std::string(what) + ": " + text);
    }
}

sqlite3_stmt* HistoryStore::prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
        fail(std::string("cannot prepare a statement: ") + sqlite3_errmsg(db_));
    return statement;
}

// The file passed the inspection: empty, missing, or ours. The log comes
// first, so that the table is created through it and never through a
// rollback journal. synchronous=NORMAL keeps every committed transaction
// through a kill of the process; only a power cut can take back the
// transactions since the last checkpoint, which follows the first commit
// kCheckpointEvery after the one before.
void HistoryStore::open()
{
    // The URI names exactly the file inspected, whatever its name holds;
    // a link put in its place since is not followed.
    if (sqlite3_open_v2(sqliteUri(target_).c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                            SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK)
        fail(std::string("cannot open: ") + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
    sqlite3_stmt* mode = prepare("PRAGMA journal_mode=WAL");
    const bool logged = sqlite3_step(mode) == SQLITE_ROW &&
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0))) ==
                            "wal";
    sqlite3_finalize(mode);
    if (!logged) fail(std::string("cannot keep a write-ahead log: ") + sqlite3_errmsg(db_));
    execute("PRAGMA synchronous=NORMAL", "cannot set synchronous=NORMAL");
    execute(kCreateTable, "cannot create table device_history");
    insert_ = prepare(
        "INSERT INTO device_history (data_id, saved_at, record, value1, value2, value3, "
        "value4, collected_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    selectNewest_ =
        prepare("SELECT record FROM device_history WHERE data_id = ? ORDER BY id DESC LIMIT 1");
}

void HistoryStore::save(unsigned int dataId, std::vector<unsigned char> record, SaveDone done)
{
    Pending pending{dataId, nowText(), std::move(record), std::move(done)};
    bool first = false;
    bool closed = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        closed = closed_;
        if (!closed) {
            first = queue_.empty();
            queue_.push_back(std::move(pending));
            ++queued_;
        }
    }
    // Reported here and now: no thread commits any more.
    if (closed) {
        if (pending.done) pending.done(SaveResult{0, "history " + path_ + ": closed"});
        return;
    }
    // Only the first save of a batch wakes the committing thread; the others
    // wait with it for the interval to pass.
    if (first) queueChanged_.notify_all();
}

void HistoryStore::flush()
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    const std::uint64_t target = queued_;
    ++flushing_;
    queueChanged_.notify_all();
    reported_.wait(lock, [&] { return reportedCount_ >= target; });
    --flushing_;
}

void HistoryStore::commitLoop()
{
    using Clock = std::chrono::steady_clock;
    auto lastCommit = Clock::now() - commitInterval_;
    auto lastCheckpoint = Clock::now();
    std::vector<Pending> batch;
    std::unique_lock<std::mutex> lock(queueMutex_);
    for (;;) {
        queueChanged_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (queue_.empty()) return;
        // Saves queued until the interval has passed join this commit.
        queueChanged_.wait_until(lock, lastCommit + commitInterval_,
                                 [this] { return stopping_ || flushing_ > 0; });
        batch.swap(queue_);
        lock.unlock();
        lastCommit = Clock::now();
        const std::vector<SaveResult> results = commit(batch);
        if (lastCommit - lastCheckpoint >= kCheckpointEvery) {
            checkpoint();
            lastCheckpoint = Clock::now();
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            try {
                if (batch[i].done) batch[i].done(results[i]);
            } catch (...) {
                // A report that throws must not take the other reports or the store down.
            }
        }
        const std::size_t count = batch.size();
        batch.clear();
        lock.lock();
        reportedCount_ += count;
        reported_.notify_all();
    }
}

std::string HistoryStore::insert(const Pending& pending, SaveResult& result)
{
    const auto view = viewRecord(pending.record.data(), pending.record.size());
    StatementUse use(insert_);
    sqlite3_bind_int64(insert_, 1, pending.dataId);
    sqlite3_bind_text(insert_, 2, pending.savedAt.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_blob(insert_, 3, pending.record.data(), static_cast<int>(pending.record.size()),
                      SQLITE_STATIC);
    if (view) {
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_double(insert_, 4 + i, static_cast<double>(view->values[i]));
        if (!view->collectedAt.empty())
            sqlite3_bind_text(insert_, 8, view->collectedAt.c_str(), -1, SQLITE_TRANSIENT);
    }
    if (sqlite3_step(insert_) != SQLITE_DONE) return sqlite3_errmsg(db_);
    result.row = sqlite3_last_insert_rowid(db_);
    return std::string();
}

// One transaction for the batch: all of it is committed, or none of it and
// every save of it reports why.
std::vector<SaveResult> HistoryStore::commit(const std::vector<Pending>& batch)
{
    std::vector<SaveResult> results(batch.size());
    std::lock_guard<std::mutex> lock(dbMutex_);
    std::string failure;
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        failure = sqlite3_errmsg(db_);
    for (std::size_t i = 0; i < batch.size() && failure.empty(); ++i)
        failure = insert(batch[i], results[i]);
    if (failure.empty() && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        failure = sqlite3_errmsg(db_);
    if (!failure.empty()) {
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        for (SaveResult& result : results) result = SaveResult{0, "history " + path_ + ": " + failure};
    }
    return results;
}

// A checkpoint syncs the log before it copies it into the file: what was
// committed up to here survives a power cut.
void HistoryStore::checkpoint()
{
    std::lock_guard<std::mutex> lock(dbMutex_);
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

std::optional<std::vector<unsigned char>> HistoryStore::newest(unsigned int dataId)
{
    std::lock_guard<std::mutex> lock(dbMutex_);
    if (!db_) fail("closed");
    StatementUse use(selectNewest_);
    sqlite3_bind_int64(selectNewest_, 1, dataId);
    const int rc = sqlite3_step(selectNewest_);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(std::string("cannot read the newest record: ") + sqlite3_errmsg(db_));
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(selectNewest_, 0));
    const int size = sqlite3_column_bytes(selectNewest_, 0);
    return std::vector<unsigned char>(bytes, bytes + size);
}

}  // namespace ktohost
