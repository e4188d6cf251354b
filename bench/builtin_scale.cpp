// builtin_scale: ktohost --devices N as a user runs it (the built-in
// simulator in the same process, the history on, standard output to a
// file), the whole process measured over a steady window of three pass
// periods: rounds completed against expected, % of one core, KiB per
// device, threads, address space, and the stop.
//
// Usage: builtin_scale [--devices N[,N...]] [--ktohost PATH]
//   (default 1000,10000 and the ktohost of this build; another ktohost, such
//   as an earlier build, is measured the same way)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawn so that ktohost inherits this environment. POSIX leaves the declaration to
// the program.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kSettle = 2500ms;   // the window opens between two passes
constexpr auto kWindow = 15s;      // three 5-second pass periods
constexpr auto kStartLimit = 300s;
// Must change together with kWindow: 15 s of 5 s periods makes 3 passes per device.
constexpr unsigned long kPassesInWindow = 3;

// One row of the printed table. An exitCode of -1 means no exit has been recorded, as neither
// branch in Measure yields a negative value.
struct Figures {
    unsigned int devices = 0;
    unsigned long rounds = 0;
    unsigned long failed = 0;
    double startSeconds = 0.0;
    double cpuShare = 0.0;  // % of one core
    std::size_t residentKiB = 0;
    std::size_t addressSpaceKiB = 0;
    std::size_t threads = 0;
    double stopSeconds = 0.0;
    int exitCode = -1;
    bool historyClean = false;
};

// ktohost with its standard output and error in files of dir.
pid_t Spawn(const std::string& ktohost, const std::string& dir, unsigned int devices)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // File actions take effect in the child, so this program's own standard output still goes to
    // the table.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, (dir + "/out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (dir + "/err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string count = std::to_string(devices);
    const std::string history = dir + "/history.db";
    // The vector holds bare pointers into ktohost, count and history, so those strings must
    // outlive the posix_spawn call. The null entry ends the list.
    std::vector<const char*> argv{ktohost.c_str(), "--devices", count.c_str(), "--history",
                                  history.c_str(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, and it uses the path as given
    // without searching PATH.
    const int error = posix_spawn(&pid, ktohost.c_str(), &files, nullptr,
                                  const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&files);
    if (error != 0) throw std::runtime_error("cannot start ktohost");
    return pid;
}

// Complete lines appended to a file since the last call.
class LineReader {
public:
    explicit LineReader(const std::string& path) : in_(path, std::ios::binary) {}
    std::vector<std::string> next()
    {
        std::vector<std::string> lines;
        // Reaching the end of the file on the previous call left the stream in a failed state.
        // Without this reset, lines appended since then would never be read.
        in_.clear();
        char buffer[65536];
        // A read that meets the end of the file reports failure but may still have delivered
        // bytes, so gcount decides whether there is a tail to keep.
        while (in_.read(buffer, sizeof buffer) || in_.gcount() > 0) {
            pending_.append(buffer, static_cast<std::size_t>(in_.gcount()));
            if (in_.eof()) break;
        }
        std::size_t start = 0;
        // A partly written line waits for its newline: from "ab\ncd" the call returns "ab" and
        // keeps "cd", which the next call completes.
        for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(pending_.substr(start, end - start));
        pending_.erase(0, start);
        return lines;
    }

private:
    std::ifstream in_;
    std::string pending_;
};

double CpuSeconds(clockid_t clock)
{
    timespec now{};
    // A process CPU clock sums the time of all threads of that process, so two readings give the
    // cost of the whole of ktohost.
    if (clock_gettime(clock, &now) != 0) throw std::runtime_error("cannot read ktohost's CPU time");
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::size_t StatusField(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The colon makes the field name match in full. stoul skips the blanks and stops at the
        // unit, so "VmRSS: 5120 kB" gives 5120. A field that is absent gives 0.
        if (line.rfind(field + ":", 0) == 0) return std::stoul(line.substr(field.size() + 1));
    }
    return 0;
}

bool Starts(const std::string& line, const char* prefix)
{
    return line.rfind(prefix, 0) == 0;
}

Figures Measure(const std::string& ktohost, const std::string& dir, unsigned int devices)
{
    // Files left by an earlier run with the same device count would otherwise mix with this one,
    // and an old history.db-wal would make historyClean false.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Figures figures;
    figures.devices = devices;
    const auto launched = Clock::now();
    const pid_t pid = Spawn(ktohost, dir, devices);
    clockid_t cpuClock;
    if (clock_getcpuclockid(pid, &cpuClock) != 0) throw std::runtime_error("no CPU clock for ktohost");

    while (!std::filesystem::exists(dir + "/out.txt")) std::this_thread::sleep_for(10ms);
    LineReader output(dir + "/out.txt");
    unsigned int started = 0;
    while (started < devices) {
        // The limit runs from the launch, not from the last device seen, so all devices together
        // have 300 s.
        if (Clock::now() - launched > kStartLimit) throw std::runtime_error("devices did not start");
        for (const auto& line : output.next()) started += Starts(line, "InitSetting ") ? 1 : 0;
        std::this_thread::sleep_for(20ms);
    }
    figures.startSeconds = std::chrono::duration<double>(Clock::now() - launched).count();

    const auto windowStart = Clock::now() + kSettle;
    std::this_thread::sleep_until(windowStart);
    // Drops the lines printed before the window, so rounds and failures begin at zero.
    output.next();
    const double cpuAtStart = CpuSeconds(cpuClock);
    const auto windowEnd = windowStart + kWindow;
    while (Clock::now() < windowEnd) {
        std::this_thread::sleep_for(50ms);
        // A line counts when it is read here, not by any time it carries, so the edges of the
        // window are as coarse as the 50 ms poll.
        for (const auto& line : output.next()) {
            if (line.find(" history saved as row ") != std::string::npos) ++figures.rounds;
            if (line == "receive failed" || line == "send failed") ++figures.failed;
        }
    }
    // Uses the time that really passed, because the last sleep can run beyond the 15 s. For
    // example, 1.5 s of CPU time in 15 s is 10 % of one core.
    const double seconds = std::chrono::duration<double>(Clock::now() - windowStart).count();
    figures.cpuShare = 100.0 * (CpuSeconds(cpuClock) - cpuAtStart) / seconds;
    // These have to be read before the SIGTERM below, while the process still has its memory and
    // threads.
    figures.residentKiB = StatusField(pid, "VmRSS");
    figures.addressSpaceKiB = StatusField(pid, "VmSize");
    figures.threads = StatusField(pid, "Threads");

    const auto stopAt = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    // Waits without a time limit and reaps the child, after which its pid and CPU clock must not
    // be used.
    waitpid(pid, &status, 0);
    figures.stopSeconds = std::chrono::duration<double>(Clock::now() - stopAt).count();
    // Follows the shell's convention for a death by signal: SIGTERM is 15 and shows as 143.
    figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // SQLite deletes its -wal and -shm files when the last connection closes properly, so a
    // leftover of either shows that the history was not closed that way.
    figures.historyClean = !std::filesystem::exists(dir + "/history.db-wal") &&
                           !std::filesystem::exists(dir + "/history.db-shm");
    return figures;
}

struct Arguments {
    std::vector<unsigned int> devices{1000, 10000};
    std::string ktohost = SCALE_KTOHOST;
};

Arguments Parse(int argc, char** argv)
{
    Arguments arguments;
    // argc includes the program name, so complete pairs make it odd: "--devices 10" gives 3.
    if (argc % 2 == 0) throw std::invalid_argument("every option needs a value");
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--ktohost") {
            arguments.ktohost = argv[i + 1];
        } else if (flag == "--devices") {
            // The list replaces the defaults instead of extending them, so "1,500" measures those
            // two counts alone.
            arguments.devices.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');)
                arguments.devices.push_back(static_cast<unsigned int>(std::stoul(item)));
        } else {
            throw std::invalid_argument("unknown option " + flag);
        }
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const Arguments arguments = Parse(argc, argv);
        std::printf("builtin_scale: %s --devices N, built-in simulator, history on, stdout to "
                    "a file; %u hardware thread(s); a steady window of %lld s\n",
                    arguments.ktohost.c_str(), std::thread::hardware_concurrency(),
                    static_cast<long long>(kWindow.count()));
        std::printf("  devices  rounds/expected  failed  cpu%%core  rss_kib  kib/device  threads  "
                    "address_space_mib  start_s  stop_s  exit  history_clean\n");
        // The runs follow one another and never share the machine. Each count has its own
        // directory, and a repeated count starts again in an emptied one.
        for (const unsigned int devices : arguments.devices) {
            const Figures f = Measure(arguments.ktohost,
                                      std::string(SCALE_WORK_DIR) + "/scale-" + std::to_string(devices),
                                      devices);
            std::printf("  %7u  %7lu/%-7lu  %6lu  %8.2f  %7zu  %10.1f  %7zu  %17zu  %7.2f  %6.2f  "
                        "%4d  %s\n",
                        f.devices, f.rounds, kPassesInWindow * f.devices, f.failed, f.cpuShare,
                        f.residentKiB, static_cast<double>(f.residentKiB) / f.devices, f.threads,
                        f.addressSpaceKiB / 1024, f.startSeconds, f.stopSeconds, f.exitCode,
                        f.historyClean ? "yes" : "no");
            // A run takes at least the settling time and the window, so each row is pushed out as
            // soon as it is known. Rows already printed survive a later failure.
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "builtin_scale: %s\nusage: builtin_scale [--devices N[,N...]] "
                             "[--ktohost PATH]\n",
                     error.what());
        return 1;
    }
    return 0;
}
