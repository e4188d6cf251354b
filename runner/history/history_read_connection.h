#pragma once

#include <string>

struct sqlite3;

namespace ktohost {

// A connection that reads the history at path and never writes a row of it
// (query_only), never creating the file. It is opened for writing all the
// same: whichever connection closes last, the store's or this one, folds the
// log into the file and removes -wal and -shm, where a read-only connection
// leaves both behind. Opens exactly path, whatever its name holds. Throws
// std::runtime_error with SQLite's reason; the caller closes what it gets.
sqlite3* openHistoryToRead(const std::string& path);

}  // namespace ktohost
