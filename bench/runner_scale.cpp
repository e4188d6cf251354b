#include "runner_scale.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "child_process.h"

namespace deskbench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kOwnWindow = 12500ms;  // passes at 0, 5 and 10 s of a device's start
constexpr auto kSteadyDelay = 2500ms;  // the window opens between two passes
constexpr auto kSteadyWindow = 15s;    // three pass periods for CPU time
constexpr auto kStartLimit = 120s;
constexpr unsigned long kPassesInOwnWindow = 3;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double CpuSeconds(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0) throw std::runtime_error("cannot read the runner's CPU time");
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::size_t ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            std::size_t kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// The data id a line starts with after prefix, or -1.
long IdAfter(const std::string& line, const std::string& prefix)
{
    if (line.compare(0, prefix.size(), prefix) != 0) return -1;
    return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
}

}  // namespace

ScaleRun RunScale(const ScaleSetup& setup, unsigned int devices)
{
    const std::string history = setup.workDir + "/scale-" + std::to_string(devices) + ".db";
    std::remove(history.c_str());
    ktohost::ChildProcess runner({setup.ktohost, "--peer", setup.peer, "--devices",
                                  std::to_string(devices), "--data-id", "1", "--history", history});
    clockid_t cpuClock;
    if (clock_getcpuclockid(runner.pid(), &cpuClock) != 0)
        throw std::runtime_error("no CPU clock for the runner");

    ScaleRun run;
    run.devices = devices;
    run.roundsExpected = kPassesInOwnWindow * devices;
    std::vector<Clock::time_point> started(devices + 1);
    unsigned int startedCount = 0;
    const auto first = Clock::now();
    Clock::time_point windowStart{}, windowEnd{}, lastStart{};
    double cpuAtStart = -1.0;
    bool windowOpen = false;

    for (;;) {
        const auto now = Clock::now();
        if (windowOpen && now >= windowEnd && now >= lastStart + kOwnWindow) break;
        if (!windowOpen && now - first > kStartLimit)
            throw std::runtime_error("devices did not start within 120 s");
        const auto wait = windowOpen ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::max(windowEnd, lastStart + kOwnWindow) - now)
                                     : 1000ms;
        const auto line = runner.readLine(std::min(std::max(wait, 1ms), std::chrono::duration_cast<std::chrono::milliseconds>(kSteadyDelay)));
        if (windowOpen && cpuAtStart < 0.0 && Clock::now() >= windowStart) cpuAtStart = CpuSeconds(cpuClock);
        if (windowOpen && run.cpuSeconds == 0.0 && Clock::now() >= windowEnd) {
            run.cpuSeconds = CpuSeconds(cpuClock) - cpuAtStart;
            run.residentKiB = ResidentKiB(runner.pid());
        }
        if (!line) {
            if (runner.outputEnded()) throw std::runtime_error("ktohost ended early");
            continue;
        }
        const auto at = Clock::now();
        const long startedId = IdAfter(*line, "InitSetting ");
        if (startedId >= 1 && startedId <= static_cast<long>(devices)) {
            started[startedId] = at;
            lastStart = at;
            if (++startedCount == devices) {
                windowOpen = true;
                windowStart = at + kSteadyDelay;
                windowEnd = windowStart + kSteadyWindow;
                run.startSeconds = Seconds(at - first);
            }
            continue;
        }
        const long savedId = IdAfter(*line, "host: device ");
        if (savedId >= 1 && savedId <= static_cast<long>(devices) &&
            line->find(" history saved as row ") != std::string::npos) {
            if (started[savedId] != Clock::time_point{} && at - started[savedId] <= kOwnWindow) ++run.rounds;
            if (windowOpen && at >= windowStart && at < windowEnd) ++run.windowRounds;
            continue;
        }
        if (*line == "receive failed" || *line == "send failed") ++run.failedPasses;
    }
    if (run.cpuSeconds == 0.0) {
        run.cpuSeconds = CpuSeconds(cpuClock) - cpuAtStart;
        run.residentKiB = ResidentKiB(runner.pid());
    }
    run.windowSeconds = Seconds(kSteadyWindow);

    const auto stopAt = Clock::now();
    runner.signal(SIGTERM);
    while (runner.readLine(30s)) {
    }
    const auto code = runner.wait(30s);
    run.stopSeconds = Seconds(Clock::now() - stopAt);
    run.exitCode = code ? *code : -1;
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((history + suffix).c_str());
    return run;
}

}  // namespace deskbench
