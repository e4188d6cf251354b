#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "watched_process.h"

namespace deskbench {

// Whole-process CPU time over one window, and the rounds done and failed in it.
struct ProcessCpu {
    double cpuSeconds = 0.0;
    unsigned long rounds = 0;
    unsigned long failed = 0;
};

// A process that reports its counts ("rounds=N failed=M") when sent
// SIGUSR2, its output in files of workDir named after name, removed at the
// end.
class CountingProcess {
public:
    CountingProcess(const std::vector<std::string>& argv, const std::string& name, const std::string& workDir);
    ~CountingProcess();
    CountingProcess(const CountingProcess&) = delete;
    CountingProcess& operator=(const CountingProcess&) = delete;

    WatchedProcess& process() { return process_; }

    // Throws std::runtime_error when no line starting with prefix comes
    // within two minutes or the process ends.
    void waitForLine(const std::string& prefix);
    // Rounds and failures so far (no CPU time); throws std::runtime_error
    // when the process does not tell them.
    ProcessCpu counts();

private:
    using Clock = std::chrono::steady_clock;

    // The next line starting with prefix, read before deadline.
    std::optional<std::string> nextLine(const std::string& prefix, Clock::time_point deadline);

    const std::string output_;
    const std::string errors_;
    WatchedProcess process_;
    FileLines lines_;
    const std::string name_;
};

}  // namespace deskbench
