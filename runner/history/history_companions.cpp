#include "history_companions.h"

#include <sys/stat.h>

#include <vector>

#include "history_log_replay.h"
#include "history_store_wal.h"

namespace ktohost {

namespace {

using Reason = std::optional<std::string>;

// The file's status without following a link; nothing when it is missing.
std::optional<struct stat> statusOf(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

std::string foreignLog(const std::string& wal)
{
    return "a write-ahead log " + wal + " that is not its own lies beside it";
}

std::string foreignIndex(const std::string& shm)
{
    return "a shared-memory index " + shm + " that is not its own lies beside it";
}

// An index of nothing (what a reader of an empty log leaves) is its own
// whatever log lies beside it; any other indexes the log beside it: the
// same page size and the same salts, which a log draws anew each time it
// starts over. It may index frames that a power cut took from the log.
bool indexesLog(const WalIndexHeader& index, const std::optional<WalContent>& log)
{
    if (index.maxFrame == 0) return true;
    return log && index.pageSize == log->pageSize && index.salt == log->salt;
}

// Either intact copy of the index's header indexes the log: SQLite writes
// one copy after the other.
bool indexesLog(const std::vector<WalIndexHeader>& copies, const std::optional<WalContent>& log)
{
    for (const auto& index : copies) {
        if (indexesLog(index, log)) return true;
    }
    return false;
}

bool exists(const std::string& path)
{
    return statusOf(path).has_value();
}

}  // namespace

bool companionsExist(const std::string& path)
{
    return exists(path + "-wal") || exists(path + "-shm") || exists(path + "-journal");
}

Reason journalRefusal(const std::string& path)
{
    if (exists(path + "-journal"))
        return "a rollback journal " + path + "-journal lies beside it";
    return std::nullopt;
}

Reason logRefusal(const std::string& path, std::optional<std::uint32_t> loggedPageSize)
{
    const std::string wal = path + "-wal";
    const std::string shm = path + "-shm";
    const auto walStatus = statusOf(wal);
    std::optional<WalContent> log;
    if (walStatus) {
        if (!loggedPageSize || !S_ISREG(walStatus->st_mode)) return foreignLog(wal);
        // A reader that found no log leaves an empty one: nothing to replay.
        if (walStatus->st_size > 0) {
            log = readWal(wal);
            if (!log || log->pageSize != *loggedPageSize) return foreignLog(wal);
        }
    }
    if (const auto shmStatus = statusOf(shm)) {
        if (!loggedPageSize || !S_ISREG(shmStatus->st_mode)) return foreignIndex(shm);
        if (!indexesLog(readWalIndex(shm), log)) return foreignIndex(shm);
    }
    if (log && log->committedFrames > 0) return logReplayRefusal(path, wal);
    return std::nullopt;
}

}  // namespace ktohost
