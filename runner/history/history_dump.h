#pragma once

#include <ostream>
#include <string>

namespace ktohost {

// Prints the rows of a history file, oldest first: a header and one line
// per row with its id, data id, save and collection times and four values,
// as aligned columns or as CSV. Opens the file read-only. Throws
// std::runtime_error naming the file when it cannot be read.
void dumpHistory(const std::string& path, bool csv, std::ostream& out);

}  // namespace ktohost
