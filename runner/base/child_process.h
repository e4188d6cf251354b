#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/types.h>

namespace ktohost {

// A program started with its standard output (and, if asked, its standard
// error) on a pipe to us. Killed and reaped on destruction if still running.
class ChildProcess {
public:
    // argv[0] is the program's path. Throws std::system_error.
    explicit ChildProcess(const std::vector<std::string>& argv, bool withStandardError = false);
    // Its standard error goes to the file at standardErrorPath instead.
    ChildProcess(const std::vector<std::string>& argv, const std::string& standardErrorPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Our end of the pipe of its standard output.
    int output() const { return out_; }

    // The next complete line of its output, without the line end; nothing
    // when the output ended or no line came within timeout.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // True when the output ended (the program exited or closed it).
    bool outputEnded() const { return ended_; }

    bool signal(int number);
    // The exit code (128 + signal when killed by one) once the program ended
    // within timeout; nothing while it still runs.
    std::optional<int> wait(std::chrono::milliseconds timeout);

private:
    void spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t& actions,
               int pipeEnds[2]);

    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    std::optional<int> exitCode_;
    std::string pending_;
};

}  // namespace ktohost
