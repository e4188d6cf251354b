/*
 * Makes room for a run's sockets by raising the process's soft limit on open files when it is too
 * low.
 */
#include "open_file_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ktohost {

namespace {

// Standard streams, the history, the events file, the
// plug-in's and libraries' own files, with room to spare.
constexpr rlim_t kOtherFiles = 64;

}  // namespace

void ensureOpenFileLimit(const std::string& what, unsigned int sockets)
{
    // 960 sockets need 1024 files, so a soft limit of 1024 is just enough and stays untouched.
    const rlim_t needed = static_cast<rlim_t>(sockets) + kOtherFiles;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        throw std::runtime_error(std::string("cannot read RLIMIT_NOFILE: ") + std::strerror(errno));
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= needed) return;
    if (limit.rlim_cur == RLIM_INFINITY) return;
    // Checked first because setrlimit refuses a soft limit above the hard one, and its error text
    // would not give the numbers.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed)
        throw std::runtime_error(
            what + " needs " + std::to_string(needed) +
            " open files, but the hard limit RLIMIT_NOFILE is " + std::to_string(limit.rlim_max) +
            " (ulimit -Hn); raise it or run fewer devices");
    // Only the soft value changes; the hard limit is written back as read.
    limit.rlim_cur = needed;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        throw std::runtime_error("cannot raise RLIMIT_NOFILE to " + std::to_string(needed) + ": " +
                                 std::strerror(errno));
}

}  // namespace ktohost
