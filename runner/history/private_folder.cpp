/*
 * Makes a uniquely named temporary folder when an object is built and deletes it, contents
 * included, at its end.
 */
#include "private_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace ktohost {

namespace {

std::string temporaryRoot()
{
    const char* root = std::getenv("TMPDIR");
    return root && *root ? root : "/tmp";
}

}  // namespace

PrivateFolder::PrivateFolder()
{
    const std::string pattern = temporaryRoot() + "/ktohost-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot make a private folder in " + temporaryRoot() + ": " +
                                 std::strerror(errno));
    path_ = name.data();
}

PrivateFolder::~PrivateFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace ktohost
