#pragma once

#include <optional>
#include <string>

namespace ktohost {

// Why the write-ahead log at walPath is not the log of the history at
// path, found by replaying a private copy of both: the result must be a
// history of ours, intact throughout, that still holds every row of the
// file alone unchanged. Nothing when it is the history's own log. Only
// reads path and walPath; the copy goes with its private folder.
std::optional<std::string> logReplayRefusal(const std::string& path, const std::string& walPath);

}  // namespace ktohost
