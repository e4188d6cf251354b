#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ktohost {

// Whether a -wal, -shm or -journal lies beside path.
bool companionsExist(const std::string& path);

// Why the rollback journal beside path forbids opening it (SQLite would
// play it back); nothing when there is none.
std::optional<std::string> journalRefusal(const std::string& path);

// Why the -wal and -shm beside path are not its own; nothing when they are
// or are missing. loggedPageSize is the page size of a database in WAL mode,
// nothing for an empty file or a database in rollback mode, where any log
// is another's. A log with committed frames is replayed in a private copy
// (see logReplayRefusal); a -shm is its own when it indexes that log, or
// nothing.
std::optional<std::string> logRefusal(const std::string& path,
                                      std::optional<std::uint32_t> loggedPageSize);

}  // namespace ktohost
