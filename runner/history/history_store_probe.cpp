#include "history_store_probe.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include <sqlite3.h>

#include "history_companions.h"
#include "history_schema.h"
#include "sqlite_uri.h"

namespace ktohost {

namespace {

constexpr const char* kUntouched = "; left untouched";
constexpr std::size_t kDatabaseHeaderSize = 100;
constexpr char kMagic[] = "SQLite format 3";

using Reason = std::optional<std::string>;
using Page = std::vector<unsigned char>;

Reason untouched(const Reason& reason)
{
    if (reason) return *reason + kUntouched;
    return std::nullopt;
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
    if (header.size() < kDatabaseHeaderSize || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0)
        return std::string("not an SQLite database");
    const std::uint32_t pageSize = pageSizeOf(header.data());
    const bool knownFormat = header[18] >= 1 && header[18] <= 2 && header[19] >= 1 && header[19] <= 2;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || !knownFormat ||
        fileSize % pageSize != 0)
        return std::string("damaged SQLite database: its header does not match its size");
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

// The schema of the file alone, from its first page.
Reason schemaRefusal(const Page& firstPage)
{
    sqlite3* db = schemaDatabase(firstPage);
    if (!db) return std::string("cannot read the schema: out of memory");
    Reason reason = historySchemaRefusal(db);
    sqlite3_close(db);
    return reason;
}

// The file alone as it lies (immutable: no lock, no journal, no log).
Reason damageRefusal(const std::string& path)
{
    sqlite3* db = nullptr;
    Reason reason;
    if (sqlite3_open_v2(sqliteUri(path, "immutable=1").c_str(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
        reason = damagedText(db);
    else
        reason = historyDamage(db);
    sqlite3_close(db);
    return reason;
}

}  // namespace

std::optional<std::string> historyRefusal(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return std::string("cannot be examined: ") + std::strerror(errno);
        if (auto reason = folderRefusal(path)) return reason;
        if (companionsExist(path))
            return "it is missing but its -wal, -shm or -journal lies there" +
                   std::string(kUntouched);
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) return std::string("it is a directory");
    if (!S_ISREG(info.st_mode)) return std::string("it is not a regular file");
    if (auto reason = folderRefusal(path)) return reason;
    if (!writable(path, info)) return std::string("it is read-only") + kUntouched;

    if (auto reason = journalRefusal(path)) return untouched(reason);
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    if (fileSize == 0) return untouched(logRefusal(path, std::nullopt));
    const Page header = readPrefix(path, kDatabaseHeaderSize);
    if (auto reason = headerRefusal(header, fileSize)) return untouched(reason);
    const std::uint32_t pageSize = pageSizeOf(header.data());
    if (auto reason = schemaRefusal(readPrefix(path, pageSize))) return untouched(reason);
    if (auto reason = damageRefusal(path)) return untouched(reason);
    const bool logged = header[18] == 2 && header[19] == 2;
    return untouched(logRefusal(path, logged ? std::optional<std::uint32_t>(pageSize)
                                             : std::nullopt));
}

}  // namespace ktohost
