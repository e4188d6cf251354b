#pragma once

#include <optional>
#include <string>

namespace ktohost {

// Why the history store must not open path for writing, or nothing when it
// may: the file is missing in a folder we can write, empty, or one of our
// histories, with nothing beside it that is not its own (-wal, -shm,
// -journal). Reads the file, its folder and what lies beside it without
// SQLite's write path; a log is replayed in a private copy only: nothing
// beside the file is created, changed, replayed or deleted.
std::optional<std::string> historyRefusal(const std::string& path);

}  // namespace ktohost
