#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace deskbench {

// What the kernel says of a process at one moment (/proc/PID/status).
struct ProcessStatus {
    std::size_t residentKiB = 0;  // VmRSS
    std::size_t virtualKiB = 0;   // VmSize
    std::size_t threads = 0;      // Threads
    std::size_t descriptors = 0;  // entries of /proc/PID/fd
};

// A program run with its standard output and standard error in files, as a
// user runs it with "> file": measured from outside, its CPU time covering
// all of its threads. Killed and reaped on destruction if still running.
class WatchedProcess {
public:
    // Throws std::system_error when the program cannot be started.
    WatchedProcess(const std::vector<std::string>& argv, const std::string& outputPath,
                   const std::string& errorPath);
    ~WatchedProcess();
    WatchedProcess(const WatchedProcess&) = delete;
    WatchedProcess& operator=(const WatchedProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // User and system time of the whole process so far.
    double cpuSeconds() const;
    ProcessStatus status() const;
    // Sends SIGTERM and waits; the exit code (128 + signal when killed by
    // one), or nothing when it still runs after limit.
    std::optional<int> stop(std::chrono::milliseconds limit);

private:
    std::optional<int> reap(std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    clockid_t cpuClock_{};
    std::optional<int> exitCode_;
};

// The whole text of a file; empty when it cannot be read.
std::string FileText(const std::string& path);

// The complete lines added to a file since the last look.
class FileLines {
public:
    explicit FileLines(std::string path) : path_(std::move(path)) {}
    // Calls each for every new complete line, without its line end.
    void read(const std::function<void(const std::string&)>& each);

private:
    std::string path_;
    std::size_t offset_ = 0;
    std::string pending_;
};

}  // namespace deskbench
