/*
 * Runs a child process with its output in files and watches it from outside, through its CPU
 * clock, /proc and waitpid. The constructor spawns the child and obtains the clock; reap is the
 * one place that collects the exit code, and running, stop and the destructor go through it. Once
 * exitCode_ is set, no further signal is sent. FileText and FileLines read back text files, whole
 * or by new lines.
 */
#include "watched_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace deskbench {

WatchedProcess::WatchedProcess(const std::vector<std::string>& argv, const std::string& outputPath,
                               const std::string& errorPath)
{
    // posix_spawn wants a null-terminated array of char*. The pointers borrow the strings of argv,
    // which outlive the call.
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errorPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The error comes back as the result, not in errno. args[0] is taken as a path, without a
    // search through PATH.
    const int error = posix_spawn(&pid_, args[0], &files, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (error != 0) throw std::system_error(error, std::generic_category(), "start " + argv[0]);
    const int clockError = clock_getcpuclockid(pid_, &cpuClock_);
    // The destructor does not run when a constructor throws, so the child is killed and reaped
    // here.
    if (clockError != 0) {
        kill(pid_, SIGKILL);
        reap(std::chrono::seconds(5));
        throw std::system_error(clockError, std::generic_category(), "CPU clock of " + argv[0]);
    }
}

WatchedProcess::~WatchedProcess()
{
    // After reaping, the kernel may give the pid to another process, which a kill would then hit.
    if (exitCode_) return;
    kill(pid_, SIGKILL);
    reap(std::chrono::seconds(10));
}

bool WatchedProcess::running()
{
    // A zero limit makes reap ask waitpid once without sleeping; if the child has ended, its exit
    // code is kept for later calls.
    return !exitCode_ && !reap(std::chrono::milliseconds(0));
}

double WatchedProcess::cpuSeconds() const
{
    timespec now{};
    if (clock_gettime(cpuClock_, &now) != 0)
        throw std::system_error(errno, std::generic_category(), "CPU time of the process");
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

ProcessStatus WatchedProcess::status() const
{
    ProcessStatus status;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (in >> key) {
        std::size_t value = 0;
        if (key == "VmRSS:" && in >> value) status.residentKiB = value;
        else if (key == "VmSize:" && in >> value) status.virtualKiB = value;
        else if (key == "Threads:" && in >> value) status.threads = value;
        // Drops the rest of the line, such as the unit, so that the next word read is a key again.
        in.ignore(4096, '\n');
    }
    // With an error code instead of exceptions, a process that has gone or cannot be inspected
    // just ends the count.
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid_) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++status.descriptors;
    return status;
}

std::optional<int> WatchedProcess::stop(std::chrono::milliseconds limit)
{
    if (!exitCode_) kill(pid_, SIGTERM);
    return reap(limit);
}

// Polls every 10 ms until the child has ended or limit has passed; an exit code already held is
// returned at once. A child killed by SIGKILL (9) gives 128 + 9 = 137.
std::optional<int> WatchedProcess::reap(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!exitCode_) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else if (std::chrono::steady_clock::now() >= deadline)
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitCode_;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Continues at offset_, the bytes taken so far, and keeps an unfinished line in pending_. If the
// file grows by "ab\ncd", each gets "ab" and "cd" waits; a later "e\n" completes it to "cde".
void FileLines::read(const std::function<void(const std::string&)>& each)
{
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    in.seekg(static_cast<std::streamoff>(offset_));
    char buffer[1 << 16];
    // The last block is usually short and makes read fail, so gcount decides whether bytes still
    // came.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const auto got = static_cast<std::size_t>(in.gcount());
        offset_ += got;
        pending_.append(buffer, got);
    }
    std::size_t begin = 0;
    for (std::size_t end; (end = pending_.find('\n', begin)) != std::string::npos; begin = end + 1)
        each(pending_.substr(begin, end - begin));
    pending_.erase(0, begin);
}

}  // namespace deskbench
