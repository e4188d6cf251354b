#pragma once

#include <optional>
#include <string>

struct sqlite3;

namespace ktohost {

// Why the database open on db is not a history of ours (no tables at all,
// or the table device_history with exactly our schema, its index and
// nothing else); nothing when it is. Reads only the schema.
std::optional<std::string> historySchemaRefusal(sqlite3* db);

// Why db is damaged where the runner reads and writes: the newest row
// through the table and through its index; nothing when those read.
std::optional<std::string> historyDamage(sqlite3* db);

// "damaged SQLite database: " and SQLite's last error on db.
std::string damagedText(sqlite3* db);

}  // namespace ktohost
