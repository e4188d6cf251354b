#include "history_store_probe.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include <sqlite3.h>

#include "history_store_wal.h"

namespace ktohost {

namespace {

constexpr const char* kHistoryTable = "device_history";
constexpr const char* kHistoryIndex = "device_history_by_device";
constexpr const char* kUntouched = "; left untouched";
constexpr std::size_t kHeaderSize = 100;
constexpr char kMagic[] = "SQLite format 3";

// Our table, column by column: name, declared type, NOT NULL, part of the key.
struct Column {
    const char* name;
    const char* type;
    int notNull;
    int primaryKey;
};

constexpr Column kColumns[] = {
    {"id", "INTEGER", 0, 1},  {"data_id", "INTEGER", 1, 0}, {"saved_at", "TEXT", 1, 0},
    {"record", "BLOB", 1, 0}, {"value1", "REAL", 0, 0},     {"value2", "REAL", 0, 0},
    {"value3", "REAL", 0, 0}, {"value4", "REAL", 0, 0},     {"collected_at", "TEXT", 0, 0},
};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

using Reason = std::optional<std::string>;
using Page = std::vector<unsigned char>;

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Write permission as the owner set it, also for root, who could write anyway.
bool writable(const std::string& path, const struct stat& info)
{
    return (info.st_mode & S_IWUSR) != 0 && ::access(path.c_str(), W_OK) == 0;
}

// SQLite keeps its -wal and -shm beside the history, so the folder must take new files.
Reason folderRefusal(const std::string& path)
{
    const std::string folder = folderOf(path);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "its folder " + folder + " does not exist";
    struct statvfs fileSystem {};
    if (::statvfs(folder.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_RDONLY) != 0)
        return std::string("it is on a read-only file system");
    if (!writable(folder, info) || ::access(folder.c_str(), X_OK) != 0)
        return "its folder " + folder + " cannot be written";
    return std::nullopt;
}

std::uint32_t bigEndian16(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) << 8 | bytes[1];
}

std::uint32_t pageSizeOf(const unsigned char* header)
{
    const std::uint32_t size = bigEndian16(header + 16);
    return size == 1 ? 65536 : size;
}

Page readPrefix(const std::string& path, std::size_t size)
{
    Page bytes(size);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The header's own consistency: its magic, a page size SQLite can write,
// file format numbers it knows, and a file of whole pages.
Reason headerRefusal(const Page& header, std::uint64_t fileSize)
{
    if (header.size() < kHeaderSize || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0)
        return std::string("not an SQLite database") + kUntouched;
    const std::uint32_t pageSize = pageSizeOf(header.data());
    const bool knownFormat = header[18] >= 1 && header[18] <= 2 && header[19] >= 1 && header[19] <= 2;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || !knownFormat ||
        fileSize % pageSize != 0)
        return std::string("damaged SQLite database: its header does not match its size") +
               kUntouched;
    return std::nullopt;
}

// Page 1 alone as a database of one page in rollback mode, which SQLite
// reads from memory: enough for the schema when it fits on that page, as
// ours does. The tables' root pages lie beyond it, so the schema is read
// as a writable schema is: without checking them.
sqlite3* schemaDatabase(Page page)
{
    page[18] = page[19] = 1;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_db_config(db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    const auto size = static_cast<sqlite3_int64>(page.size());
    auto* image = static_cast<unsigned char*>(sqlite3_malloc64(page.size()));
    if (!image) {
        sqlite3_close(db);
        return nullptr;
    }
    std::memcpy(image, page.data(), page.size());
    if (sqlite3_deserialize(db, "main", image, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

std::string damaged(sqlite3* db)
{
    return std::string("damaged SQLite database: ") + sqlite3_errmsg(db) + kUntouched;
}

Reason tableSchemaRefusal(sqlite3* db)
{
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name, type, \"notnull\", pk FROM "
                           "pragma_table_info('device_history') ORDER BY cid",
                           -1, &info, nullptr) != SQLITE_OK)
        return damaged(db);
    std::string found;
    bool same = true;
    std::size_t index = 0;
    int rc;
    while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
        const std::string name = columnText(info, 0);
        const std::string type = columnText(info, 1);
        found += (found.empty() ? "" : ", ") + name + " " + type;
        same = same && index < kColumnCount && name == kColumns[index].name &&
               type == kColumns[index].type &&
               sqlite3_column_int(info, 2) == kColumns[index].notNull &&
               sqlite3_column_int(info, 3) == kColumns[index].primaryKey;
        ++index;
    }
    sqlite3_finalize(info);
    if (rc != SQLITE_DONE) return damaged(db);
    if (!same || index != kColumnCount)
        return "table " + std::string(kHistoryTable) + " has another schema (" + found + ")" +
               kUntouched;
    return std::nullopt;
}

// Empty, or our table (and its index) and nothing else.
Reason schemaRefusal(const Page& firstPage)
{
    sqlite3* db = schemaDatabase(firstPage);
    if (!db) return std::string("cannot read the schema: out of memory");
    sqlite3_stmt* schema = nullptr;
    Reason reason;
    if (sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master", -1, &schema, nullptr) !=
        SQLITE_OK) {
        reason = damaged(db);
    } else {
        bool ours = false;
        std::string others;
        int rc;
        while ((rc = sqlite3_step(schema)) == SQLITE_ROW) {
            const std::string type = columnText(schema, 0);
            const std::string name = columnText(schema, 1);
            if (type == "table" && name == kHistoryTable) ours = true;
            else if (!(type == "index" && name == kHistoryIndex))
                others += (others.empty() ? "" : ", ") + type + " " + name;
        }
        sqlite3_finalize(schema);
        if (rc != SQLITE_DONE) reason = damaged(db);
        else if (!others.empty())
            reason = "an SQLite database of something else (" + others + ") " +
                     (ours ? "besides" : "without") + " table " + kHistoryTable + kUntouched;
        else if (ours)
            reason = tableSchemaRefusal(db);
    }
    sqlite3_close(db);
    return reason;
}

std::string fileUri(const std::string& path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c >> 4];
            uri += digits[c & 0xF];
        }
    }
    return uri + "?immutable=1";
}

// Runs a query of at most one row on db; false when SQLite could not read
// what it needs.
bool reads(sqlite3* db, const char* sql, int* firstColumn = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    const bool read = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (rc == SQLITE_ROW && firstColumn) *firstColumn = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return read;
}

// Reads the newest row through the table and through its index, the paths
// every save and every restore takes, from the file as it lies (immutable:
// no lock, no journal, no log).
Reason damageRefusal(const std::string& path)
{
    sqlite3* db = nullptr;
    int table = 0;
    int index = 0;
    const bool read =
        sqlite3_open_v2(fileUri(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                        nullptr) == SQLITE_OK &&
        // Cells are checked against their page as it is read: a cell that runs
        // past the end of its page is damage, whatever lies beyond it in memory.
        sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr) == SQLITE_OK &&
        reads(db, "SELECT count(*) FROM sqlite_master WHERE name = 'device_history'", &table) &&
        reads(db, "SELECT count(*) FROM sqlite_master WHERE name = 'device_history_by_device'",
                 &index) &&
        (table == 0 || reads(db, "SELECT max(id) FROM device_history")) &&
        (index == 0 || reads(db, "SELECT data_id FROM device_history INDEXED BY "
                                    "device_history_by_device ORDER BY data_id DESC, id DESC "
                                    "LIMIT 1"));
    Reason reason;
    if (!read) reason = damaged(db);
    sqlite3_close(db);
    return reason;
}

Reason companionRefusal(const std::string& path, bool databaseInWalMode,
                        std::uint32_t pageSize, Page& firstPage)
{
    if (exists(path + "-journal"))
        return "a rollback journal " + path + "-journal lies beside it" + kUntouched;
    const std::string wal = path + "-wal";
    struct stat info {};
    if (::lstat(wal.c_str(), &info) != 0) return std::nullopt;
    // A reader that found no log leaves an empty one: nothing to replay.
    if (databaseInWalMode && S_ISREG(info.st_mode) && info.st_size == 0) return std::nullopt;
    const auto log = readWal(wal);
    if (!databaseInWalMode || !log || log->pageSize != pageSize)
        return "a write-ahead log " + wal + " that is not its own lies beside it" + kUntouched;
    if (!log->firstPage.empty()) firstPage = log->firstPage;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> historyRefusal(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return std::string("cannot be examined: ") + std::strerror(errno);
        if (auto reason = folderRefusal(path)) return reason;
        if (exists(path + "-wal") || exists(path + "-journal"))
            return "it is missing but its -wal or -journal lies there" + std::string(kUntouched);
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) return std::string("it is a directory");
    if (!S_ISREG(info.st_mode)) return std::string("it is not a regular file");
    if (auto reason = folderRefusal(path)) return reason;
    if (!writable(path, info)) return std::string("it is read-only") + kUntouched;

    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    if (fileSize == 0) {
        Page none;
        return companionRefusal(path, false, 0, none);
    }
    const Page header = readPrefix(path, kHeaderSize);
    if (auto reason = headerRefusal(header, fileSize)) return reason;
    const std::uint32_t pageSize = pageSizeOf(header.data());
    Page firstPage = readPrefix(path, pageSize);
    if (auto reason = companionRefusal(path, header[18] == 2 && header[19] == 2, pageSize, firstPage))
        return reason;
    if (auto reason = schemaRefusal(firstPage)) return reason;
    return damageRefusal(path);
}

}  // namespace ktohost
