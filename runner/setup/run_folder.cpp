/*
 * Gives a run a working directory whose "ini" entry leads to the --ini folder. The constructor
 * prepares the temporary folder and its link, enter() changes into it, and the destructor changes
 * back through the descriptor opened at the start. An empty path_ marks a run that stays where it
 * is, and both later steps then do nothing.
 */
#include "run_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ktohost {

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("--ini: " + what + ": " + std::strerror(errno));
}

// Compares device and inode, so "ini", "./ini/" and a link to the folder all match; false when
// either cannot be examined.
bool sameFolder(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::string RunFolder::problem(const std::string& iniDir)
{
    struct stat status {};
    if (::stat(iniDir.c_str(), &status) != 0)
        return "--ini " + iniDir + ": " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode)) return "--ini " + iniDir + ": not a folder";
    return std::string();
}

RunFolder::RunFolder(const std::string& iniDir)
{
    if (sameFolder(iniDir, "./ini")) return;
    char resolved[PATH_MAX];
    // A relative link target would be read from the link's own folder, hence the absolute path.
    if (!::realpath(iniDir.c_str(), resolved)) fail(iniDir);
    origin_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (origin_ < 0) fail("cannot open the working directory");
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ktohost-run-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        ::close(origin_);
        fail("cannot make a private folder " + pattern);
    }
    path_ = name.data();
    const std::string link = path_ + "/ini";
    if (::symlink(resolved, link.c_str()) != 0) {
        // The clean-up calls may change errno, which fail() reads; the destructor does not run
        // after a throwing constructor.
        const int error = errno;
        ::rmdir(path_.c_str());
        ::close(origin_);
        errno = error;
        fail("cannot work in " + path_);
    }
}

void RunFolder::enter()
{
    if (path_.empty() || entered_) return;
    if (::chdir(path_.c_str()) != 0) fail("cannot work in " + path_);
    entered_ = true;
}

RunFolder::~RunFolder()
{
    if (path_.empty()) return;
    if (entered_ && ::fchdir(origin_) != 0) {
        // The folder is removed all the same; the run is ending.
    }
    ::close(origin_);
    ::unlink((path_ + "/ini").c_str());
    ::rmdir(path_.c_str());
}

std::string absolutePath(const std::string& path)
{
    if (!path.empty() && path.front() == '/') return path;
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here)) return path;
    return std::string(here) + "/" + path;
}

}  // namespace ktohost
