#pragma once

#include <string>

namespace ktohost {

// The name of the file SQLite keeps a history in when it is given path:
// path with every symbolic link that it ends in followed (a relative link
// taken from the link's folder), also a link to a file that does not
// exist yet. SQLite keeps the -wal, -shm and -journal beside that file,
// so every inspection of what lies beside a history looks there. A path
// that is no link is returned as it is; a folder named through a link is
// the same folder either way.
std::string historyTarget(const std::string& path);

}  // namespace ktohost
