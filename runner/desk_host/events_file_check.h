#pragma once

#include <optional>
#include <string>

namespace ktohost {

// Why the existing regular file at path is not an events file that
// --events may empty: the line that is not a JSON object with an "event"
// member, or why it cannot be read. Nothing for an events file. Reads the
// first lines and the last one; a file of millions of events is not read
// through.
std::optional<std::string> notAnEventsFile(const std::string& path);

}  // namespace ktohost
