#pragma once

#include <chrono>
#include <string>

#include "round_log.h"
#include "watched_process.h"

namespace deskbench {

struct RunnerSetup {
    std::string ktohost;
    std::string workDir;  // for the output and history files
};

// One ktohost process with history on and its output in a file, followed as
// it runs. Its files are removed at the end.
class FollowedRunner {
public:
    using Clock = RoundLog::Clock;

    // peer empty: the built-in simulator. name tells the files apart.
    FollowedRunner(const RunnerSetup& setup, unsigned int devices, const std::string& peer,
                   const std::string& name);
    ~FollowedRunner();
    FollowedRunner(const FollowedRunner&) = delete;
    FollowedRunner& operator=(const FollowedRunner&) = delete;

    WatchedProcess& process() { return process_; }
    const RoundLog& log() const { return log_; }

    // Reads the output until every device started; throws when that takes
    // longer than limit or the runner ends. The time from the start of the
    // process.
    Clock::duration waitForStart(std::chrono::seconds limit);
    // Reads the output until then; throws when the runner ends.
    void followUntil(Clock::time_point then);

    struct Stop {
        double seconds = 0.0;  // SIGTERM to exit
        int exitCode = -1;     // -1: still running after 60 s
    };
    Stop stop();

private:
    void readOutput();
    [[noreturn]] void ended();

    const std::string output_;
    const std::string errors_;
    const std::string history_;
    const unsigned int devices_;
    const Clock::time_point launched_;
    WatchedProcess process_;
    FileLines lines_;
    RoundLog log_;
};

}  // namespace deskbench
