/*
 * Collects the process's CPU time, memory, start time and descriptor figures from /proc and
 * getrlimit, converted to seconds and bytes. readProcessStats needs both /proc/self/stat and the
 * boot time and gives nothing without either; the descriptor figures are filled in afterwards and
 * do not make it fail.
 */
#include "process_stats.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <system_error>

namespace ktohost::web {

namespace {

// A file that cannot be opened gives an empty string, in which the callers then find no field.
std::string fileText(const char* path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The boot time, seconds since the epoch: the "btime" line of /proc/stat.
std::optional<double> bootTime()
{
    std::istringstream in(fileText("/proc/stat"));
    std::string key;
    double value = 0.0;
    while (in >> key) {
        if (key == "btime" && in >> value) return value;
        // Drops the rest of the line, so that only a line's first word is compared with btime.
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
}

}  // namespace

std::optional<ProcessStats> readProcessStats()
{
    // The fields after the command's closing parenthesis (which may itself
    // hold spaces and parentheses), from field 3 (state) on.
    const std::string stat = fileText("/proc/self/stat");
    const auto close = stat.rfind(')');
    const auto boot = bootTime();
    if (close == std::string::npos || !boot) return std::nullopt;
    std::istringstream in(stat.substr(close + 1));
    std::string field;
    double utime = 0.0, stime = 0.0, starttime = 0.0, vsize = 0.0, rss = 0.0;
    for (int number = 3; number <= 24 && in >> field; ++number) {
        const double value = std::strtod(field.c_str(), nullptr);
        if (number == 14) utime = value;
        else if (number == 15) stime = value;
        else if (number == 22) starttime = value;
        else if (number == 23) vsize = value;
        else if (number == 24) rss = value;
    }
    // Set to failed when the text ended before field 24.
    if (!in) return std::nullopt;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    ProcessStats stats;
    stats.cpuSeconds = (utime + stime) / ticks;
    stats.virtualBytes = vsize;
    stats.residentBytes = rss * static_cast<double>(sysconf(_SC_PAGESIZE));
    // starttime counts clock ticks since boot: at 100 ticks a second, 250000 ticks put the start
    // 2500 seconds after btime.
    stats.startTime = *boot + starttime / ticks;
    std::error_code error;
    for (std::filesystem::directory_iterator fd("/proc/self/fd", error), end; !error && fd != end;
         fd.increment(error))
        ++stats.openFds;
    // An unlimited descriptor count is reported as 0.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        stats.maxFds = limit.rlim_cur == RLIM_INFINITY ? 0.0 : static_cast<double>(limit.rlim_cur);
    return stats;
}

}  // namespace ktohost::web
