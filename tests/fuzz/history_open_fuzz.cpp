// The history store's open of an arbitrary file, and of what lies beside
// it. The first octet says what the folder holds (bit 0: a -wal beside the
// file; bit 1: no file at all; bit 2: a -shm beside it, the input's last
// octets, at most a header's worth), the next two the length of the file's
// bytes (taken modulo what is left), and the remaining octets after the
// file's bytes are the -wal's. HistoryStore::refusal creates and changes
// nothing, leaves nothing in its private folder, and refuses the same when
// asked again (its words about a damaged page may vary: SQLite's reading
// of one depends on what lies beside it in memory); the constructor refuses
// exactly what refusal refuses, naming the file, and leaves the folder as it
// was; when it fails after the inspection, no file comes or goes beside the
// history and none but its -shm changes (nor the history but the journal
// mode of its header); a file it takes gives back
// the record saved into it (or reports damage, or the file is damaged where
// only SQLite's full integrity check looks, such as an index that lacks
// rows: no inspection at open reads that far) and is closed without a -wal
// or -shm beside it.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "FuzzSupport.h"
#include "history/history_store.h"

namespace {

using Folder = std::map<std::string, std::string>;

constexpr std::uint8_t kWalBeside = 1;
constexpr std::uint8_t kNoFile = 2;
constexpr std::uint8_t kShmBeside = 4;
// Two copies of the index header and the checkpoint information after them.
constexpr std::size_t kShmHeaderSize = 136;

fuzzsupport::ScratchDir& Work()
{
    static fuzzsupport::ScratchDir work;
    return work;
}

// Every file of the folder with its bytes.
Folder Contents()
{
    Folder files;
    for (const auto& entry : std::filesystem::directory_iterator(Work().path()))
        files[entry.path().filename().string()] = fuzzsupport::ReadFile(entry.path().string());
    return files;
}

void Lay(const Folder& files)
{
    for (const auto& entry : std::filesystem::directory_iterator(Work().path()))
        std::filesystem::remove_all(entry.path());
    for (const auto& file : files) Work().write(file.first, file.second);
}

// The temporary folder of the store's private copies, a folder of this
// target's own: made after the work folder, so that it is not in it.
const std::string& PrivateRoot()
{
    Work();
    static const fuzzsupport::ScratchDir root;
    static const bool chosen = ::setenv("TMPDIR", root.path().c_str(), 1) == 0;
    FUZZ_CHECK(chosen);
    return root.path();
}

// No private copy of an inspection is left behind.
bool NoPrivateCopyLeft()
{
    return std::filesystem::is_empty(PrivateRoot());
}

// file with the journal mode, the change counter, the size in pages and the
// writer's version of the header taken from laid: what SQLite writes when it
// turns a database to WAL mode.
std::string WithHeaderOf(const std::string& laid, std::string file)
{
    constexpr std::size_t kWrittenOnModeChange[][2] = {{18, 2}, {24, 8}, {92, 8}};
    for (const auto& field : kWrittenOnModeChange) {
        if (laid.size() >= field[0] + field[1] && file.size() >= field[0] + field[1])
            file.replace(field[0], field[1], laid, field[0], field[1]);
    }
    return file;
}

Folder FolderOf(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t flags = data[0];
    std::size_t rest = size - 3;
    Folder files;
    if (flags & kShmBeside) {
        const std::size_t shmSize = std::min(rest, kShmHeaderSize);
        rest -= shmSize;
        files["history.sqlite-shm"] =
            std::string(reinterpret_cast<const char*>(data + 3 + rest), shmSize);
    }
    const std::size_t fileSize = (data[1] | data[2] << 8) % (rest + 1);
    const char* bytes = reinterpret_cast<const char*>(data + 3);
    if (!(flags & kNoFile)) files["history.sqlite"] = std::string(bytes, fileSize);
    if (flags & kWalBeside)
        files["history.sqlite-wal"] = std::string(bytes + fileSize, rest - fileSize);
    return files;
}

// True when SQLite's full integrity check of the closed file finds damage.
// The file is opened immutable, so that nothing is created beside it.
bool IntegrityCheckFindsDamage(const std::string& path)
{
    sqlite3* db = nullptr;
    const std::string uri = "file:" + path + "?immutable=1";
    bool damaged = true;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW) {
            const auto* verdict = sqlite3_column_text(check, 0);
            damaged = !verdict || std::string(reinterpret_cast<const char*>(verdict)) != "ok";
        }
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return damaged;
}

// False when the saved record did not come back as the device's newest.
bool SavedIsNewest(ktohost::HistoryStore& store)
{
    const std::vector<unsigned char> record(27, 0x5A);
    ktohost::SaveResult result;
    store.save(7, record, [&result](const ktohost::SaveResult& done) { result = done; });
    store.flush();
    if (!result.saved()) return true;
    try {
        return store.newest(7) == record;
    } catch (const ktohost::HistoryError&) {
        // Damage further in than the open's inspection reads, met on the way
        // to the device's rows: reported, as a damaged file is.
        return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    PrivateRoot();
    const Folder laid = FolderOf(data, size);
    Lay(laid);
    const std::string path = Work().file("history.sqlite");

    const bool refused = ktohost::HistoryStore::refusal(path).has_value();
    FUZZ_CHECK(Contents() == laid);
    FUZZ_CHECK(NoPrivateCopyLeft());
    FUZZ_CHECK(ktohost::HistoryStore::refusal(path).has_value() == refused);
    bool gaveItBack = true;
    try {
        ktohost::HistoryStore store(path, std::chrono::milliseconds(0));
        FUZZ_CHECK(!refused);
        gaveItBack = SavedIsNewest(store);
    } catch (const ktohost::HistoryError& error) {
        FUZZ_CHECK(std::string(error.what()).rfind("history " + path + ": ", 0) == 0);
        FUZZ_CHECK(NoPrivateCopyLeft());
        if (refused) {
            FUZZ_CHECK(Contents() == laid);
        } else {
            // An open that failed after the inspection: no file came or went;
            // of the file, only the header's journal mode, change counter, size
            // and writer's version may have changed (a history of ours kept in rollback mode turns
            // to WAL mode first), and the -shm, an index that SQLite rebuilds,
            // may be rewritten.
            Folder left = Contents();
            if (left.count("history.sqlite-shm") && laid.count("history.sqlite-shm"))
                left["history.sqlite-shm"] = laid.at("history.sqlite-shm");
            if (left.count("history.sqlite") && laid.count("history.sqlite"))
                left["history.sqlite"] =
                    WithHeaderOf(laid.at("history.sqlite"), left["history.sqlite"]);
            FUZZ_CHECK(left == laid);
        }
        return 0;
    }
    const Folder left = Contents();
    FUZZ_CHECK(!left.count("history.sqlite-wal") && !left.count("history.sqlite-shm"));
    FUZZ_CHECK(gaveItBack || IntegrityCheckFindsDamage(path));
    return 0;
}
