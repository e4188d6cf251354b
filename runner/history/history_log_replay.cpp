#include "history_log_replay.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include <sqlite3.h>

#include "history_schema.h"
#include "private_folder.h"
#include "sqlite_uri.h"

namespace ktohost {

namespace {

using Reason = std::optional<std::string>;

// What the replay found: the log is not the file's own, or it could not be
// checked at all.
struct Finding {
    bool checked;
    std::string text;
};
using Result = std::optional<Finding>;

Result notOwn(const std::string& text)
{
    return Finding{true, text};
}

Result unchecked(const std::string& text)
{
    return Finding{false, text};
}

// The first row of a row of ours in the file alone that the replay does not
// hold as it is, with 1 when it is missing there.
constexpr const char* kFirstRowNotKept =
    "SELECT a.id, m.id IS NULL FROM alone.device_history AS a "
    "LEFT JOIN main.device_history AS m ON m.id = a.id "
    "WHERE m.id IS NULL OR m.data_id IS NOT a.data_id OR m.saved_at IS NOT a.saved_at "
    "OR m.record IS NOT a.record OR m.value1 IS NOT a.value1 OR m.value2 IS NOT a.value2 "
    "OR m.value3 IS NOT a.value3 OR m.value4 IS NOT a.value4 "
    "OR m.collected_at IS NOT a.collected_at "
    "ORDER BY a.id LIMIT 1";

// Pages kept in memory while the replay is checked: up to 64 MiB.
constexpr const char* kCheckCache = "PRAGMA cache_size=-65536";

// A connection that is closed however the check ends.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
};

// A statement that is finalised however the check ends.
struct Statement {
    sqlite3_stmt* statement = nullptr;
    ~Statement() { sqlite3_finalize(statement); }
};

// The first column of the first row of sql as text; nothing when it fails.
std::optional<std::string> firstText(sqlite3* db, const char* sql)
{
    Statement query;
    if (sqlite3_prepare_v2(db, sql, -1, &query.statement, nullptr) != SQLITE_OK ||
        sqlite3_step(query.statement) != SQLITE_ROW)
        return std::nullopt;
    const auto* text = sqlite3_column_text(query.statement, 0);
    return std::string(text ? reinterpret_cast<const char*>(text) : "");
}

// SQLite's account of damage on one line, without the name of the database.
std::string oneLine(std::string text)
{
    const std::string prefix = "*** in database main ***\n";
    if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, "; ");
    return text;
}

Result copyInto(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::copy_file(from, to, error);
    if (error) return unchecked("cannot copy " + from + " to " + to + ": " + error.message());
    return std::nullopt;
}

// Every row of the file alone is in the replay as it was.
Result rowsRefusal(sqlite3* db, const std::string& path)
{
    Statement attach;
    const std::string alone = sqliteUri(path, "immutable=1");
    if (sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS alone", -1, &attach.statement, nullptr) !=
            SQLITE_OK ||
        sqlite3_bind_text(attach.statement, 1, alone.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_step(attach.statement) != SQLITE_DONE)
        return unchecked("cannot read the file alone: " + std::string(sqlite3_errmsg(db)));
    sqlite3_exec(db, "PRAGMA alone.cache_size=-16384", nullptr, nullptr, nullptr);
    const auto tables = firstText(
        db, "SELECT count(*) FROM alone.sqlite_master WHERE name = 'device_history'");
    if (!tables) return unchecked("cannot read the file alone: " + std::string(sqlite3_errmsg(db)));
    if (*tables == "0") return std::nullopt;
    if (firstText(db, "SELECT count(*) FROM main.sqlite_master WHERE name = 'device_history'") !=
        std::optional<std::string>("1"))
        return notOwn("replayed, it loses the table device_history of the file");
    Statement compare;
    int rc = sqlite3_prepare_v2(db, kFirstRowNotKept, -1, &compare.statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(compare.statement);
    if (rc == SQLITE_ROW)
        return notOwn("replayed, row " +
                      std::to_string(sqlite3_column_int64(compare.statement, 0)) +
                      " of the file is " +
                      (sqlite3_column_int(compare.statement, 1) ? "missing" : "changed"));
    if (rc != SQLITE_DONE)
        return unchecked("cannot compare the file's rows with the replay: " +
                         std::string(sqlite3_errmsg(db)));
    return std::nullopt;
}

Result replayedRefusal(const std::string& copy, const std::string& path)
{
    Connection replay;
    if (sqlite3_open_v2(sqliteUri(copy).c_str(), &replay.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
        return unchecked("cannot replay it: " + std::string(replay.db ? sqlite3_errmsg(replay.db)
                                                                        : "out of memory"));
    // The whole check reads every page, most of them more than once.
    sqlite3_exec(replay.db, kCheckCache, nullptr, nullptr, nullptr);
    // Damage first: a schema that cannot be read is damage too.
    const auto integrity = firstText(replay.db, "PRAGMA integrity_check(1)");
    if (integrity != std::optional<std::string>("ok"))
        return notOwn("replayed, it gives a damaged database (" +
                      oneLine(integrity.value_or(sqlite3_errmsg(replay.db))) + ")");
    if (auto reason = historySchemaRefusal(replay.db))
        return notOwn("replayed, it gives " + *reason);
    return rowsRefusal(replay.db, path);
}

Result replay(const std::string& path, const std::string& walPath)
{
    try {
        const PrivateFolder folder;
        const std::string copy = folder.path() + "/history.db";
        if (auto found = copyInto(path, copy)) return found;
        if (auto found = copyInto(walPath, copy + "-wal")) return found;
        return replayedRefusal(copy, path);
    } catch (const std::runtime_error& error) {
        return unchecked(error.what());
    }
}

// A digest of the file's bytes, or nothing when it cannot be read: what
// tells the same content from another, whatever the file's times say.
std::optional<std::size_t> digestOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> chunk(1 << 20);
    std::size_t digest = 0;
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        const std::string_view part(chunk.data(), static_cast<std::size_t>(in.gcount()));
        digest = digest * 1000003 ^ std::hash<std::string_view>{}(part);
    }
    if (!in.eof()) return std::nullopt;
    return digest;
}

// The last verdict, for the same bytes: a run checks its history before
// anything starts and again as the store opens it, and a replay reads the
// whole history more than once.
struct Verdict {
    std::string path;
    std::string walPath;
    std::size_t file;
    std::size_t wal;
    Result result;
};

Result replayOnce(const std::string& path, const std::string& walPath)
{
    static std::mutex mutex;
    static std::optional<Verdict> last;
    const auto file = digestOf(path);
    const auto wal = digestOf(walPath);
    std::lock_guard<std::mutex> lock(mutex);
    if (file && wal && last && last->path == path && last->walPath == walPath &&
        last->file == *file && last->wal == *wal)
        return last->result;
    Result result = replay(path, walPath);
    if (file && wal && digestOf(path) == file && digestOf(walPath) == wal)
        last = Verdict{path, walPath, *file, *wal, result};
    else
        last.reset();
    return result;
}

}  // namespace

Reason logReplayRefusal(const std::string& path, const std::string& walPath)
{
    const Result found = replayOnce(path, walPath);
    if (!found) return std::nullopt;
    if (!found->checked)
        return "its write-ahead log " + walPath + " cannot be checked: " + found->text;
    return "a write-ahead log " + walPath + " that is not its own lies beside it (" + found->text +
           ")";
}

}  // namespace ktohost
