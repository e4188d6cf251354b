#pragma once

#include <ostream>
#include <string>

namespace ktohost {

// Prints the rows of a history file, oldest first: a header and one line
// per row with its id, data id, save and collection times and four values,
// as aligned columns or as CSV. Writes no row; as the last connection to
// close, it folds the log into the file and leaves no -wal or -shm (see
// openHistoryToRead). Throws std::runtime_error naming the file when it
// cannot be read.
void dumpHistory(const std::string& path, bool csv, std::ostream& out);

}  // namespace ktohost
