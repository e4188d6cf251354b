#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ktohost {

// A file that a run reads, and what it is to the run ("the site file",
// "device 2's settings", ...).
using InputFile = std::pair<std::string, std::string>;

// Why the file an option writes (option, path) is one of the inputs, by
// device and inode, so that the run would write over it; empty when it is
// none of them or does not exist yet.
std::string overwriteProblem(const std::string& option, const std::string& path,
                             const std::vector<InputFile>& inputs);

}  // namespace ktohost
