#pragma once

#include <string>

namespace ktohost {

// The URI that names path for sqlite3_open_v2 with SQLITE_OPEN_URI, with
// the query (such as "immutable=1") when one is given. SQLite opens exactly
// the file at path, whatever its name holds ("file:", "?", "#", "%"): a
// name given as it is could be read as a URI naming another file.
std::string sqliteUri(const std::string& path, const std::string& query = std::string());

}  // namespace ktohost
