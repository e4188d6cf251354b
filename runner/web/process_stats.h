#pragma once

#include <optional>

namespace ktohost::web {

// What the process metrics of the Prometheus client libraries report, read
// from /proc/self as they read it.
struct ProcessStats {
    double cpuSeconds = 0.0;     // user and system time
    double residentBytes = 0.0;
    double virtualBytes = 0.0;
    double openFds = 0.0;
    double maxFds = 0.0;         // the soft limit
    double startTime = 0.0;      // seconds since the epoch
};

// Nothing where /proc/self cannot be read.
std::optional<ProcessStats> readProcessStats();

}  // namespace ktohost::web
