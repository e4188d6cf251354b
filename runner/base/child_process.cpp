/*
 * Runs a program with its standard output on a pipe, splits that output into lines and collects
 * the exit code. Both constructors prepare the pipe and the handling of standard error, then share
 * one spawn step that keeps the read end. Once the exit code is stored the process has been
 * reaped, and its pid is no longer signalled or waited on. Nothing is locked, so one object must
 * not be used from several threads at once.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ktohost {

namespace {

using Clock = std::chrono::steady_clock;

// waitpid has no timeout, so wait() polls at this interval and may notice an exit about 10 ms
// late.
constexpr std::chrono::milliseconds kReapPoll{10};

// The default argument is evaluated at each call, so it picks up errno there. posix_spawn returns
// its error instead, so that caller passes the code.
[[noreturn]] void systemFailure(const char* what, int code = errno)
{
    throw std::system_error(code, std::generic_category(), what);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool withStandardError)
{
    int pipeEnds[2];
    // Close-on-exec keeps both ends out of spawned programs; the copies made by dup2 lack the flag
    // and stay open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) systemFailure("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (withStandardError) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    spawn(argv, actions, pipeEnds);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& standardErrorPath)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) systemFailure("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child, and emptied first if the file exists.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, standardErrorPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    spawn(argv, actions, pipeEnds);
}

void ChildProcess::spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t& actions,
                         int pipeEnds[2])
{
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> args;
    // The pointers refer to argv's own strings, which outlive the spawn call. argv must not be
    // empty, as args[0] is the path, used without a PATH search.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While we held a write end ourselves, reading would never reach the end of the output.
    close(pipeEnds[1]);
    if (rc != 0) {
        // A constructor that throws gets no destructor call, so the read end is closed here.
        close(pipeEnds[0]);
        systemFailure("posix_spawn", rc);
    }
    out_ = pipeEnds[0];
}

ChildProcess::~ChildProcess()
{
    // After reaping, the pid may belong to another process, so it is killed only while no exit
    // code is stored.
    if (!exitCode_) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    close(out_);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Buffered lines come first, even after the output ended or with a zero timeout. From
        // "a\nb" the caller gets a, while b waits for its line end.
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (ended_) return std::nullopt;
        // Measured against one fixed deadline, so output that trickles in without a line end can't
        // prolong the wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{out_, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) systemFailure("poll");
        if (polled <= 0) continue;
        char buffer[65536];
        const ssize_t got = read(out_, buffer, sizeof buffer);
        if (got < 0 && errno != EINTR) systemFailure("read");
        if (got == 0) ended_ = true;
        if (got > 0) pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

// False once wait() has stored the exit code.
bool ChildProcess::signal(int number)
{
    return !exitCode_ && kill(pid_, number) == 0;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!exitCode_) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Exit code 3 stays 3; death by signal 9 gives 137.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (done < 0 && errno != EINTR) {
            systemFailure("waitpid");
        } else if (Clock::now() >= deadline) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(kReapPoll);
        }
    }
    return exitCode_;
}

}  // namespace ktohost
