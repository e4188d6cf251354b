/*
 * Compares files by identity rather than by name, so another spelling of an input's path or a link
 * to it is caught too.
 */
#include "input_files.h"

#include <sys/stat.h>

namespace ktohost {

std::string overwriteProblem(const std::string& option, const std::string& path,
                             const std::vector<InputFile>& inputs)
{
    struct stat written {};
    if (path.empty() || ::stat(path.c_str(), &written) != 0) return std::string();
    for (const auto& [input, what] : inputs) {
        struct stat read {};
        // Both numbers are needed, since inode numbers repeat across file systems.
        if (::stat(input.c_str(), &read) == 0 && read.st_dev == written.st_dev &&
            read.st_ino == written.st_ino)
            return option + " " + path + ": is " + what + " of this run; the run would write over it";
    }
    return std::string();
}

}  // namespace ktohost
