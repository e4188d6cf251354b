/*
 * Runs the runner and the thread-per-device floor process side by side and compares what each used
 * over one common window. CPU seconds, and the floor's rounds and failures, are running totals
 * read at both ends of the window and subtracted. The runner's rounds are instead picked from its
 * followed output by time. Both processes must have started before the window is placed, because
 * it is aligned to the runner's last device start.
 */
#include "floor_ratio.h"

#include <stdexcept>

namespace deskbench {

namespace {

using namespace std::chrono_literals;
using Clock = FollowedRunner::Clock;

constexpr auto kPeriod = 5s;
// Half a period, the point farthest from the bursts on both sides.
constexpr auto kBetweenBursts = 2500ms;
constexpr auto kStartLimit = 300s;

}  // namespace

FloorComparison CompareWithFloor(const RunnerSetup& setup, const std::string& self, unsigned int devices,
                                 std::chrono::seconds warmUp, std::chrono::seconds window)
{
    // Only whole periods give an exact number of expected rounds: 10 s passes, 12 s is refused.
    if (window < kPeriod || window % kPeriod != Clock::duration::zero())
        throw std::invalid_argument("the floor window needs whole 5 s periods");
    const std::string name = "floor-" + std::to_string(devices);
    FollowedRunner runner(setup, devices, std::string(), name + "-runner");
    CountingProcess floor({self, "thread-floor", "--devices", std::to_string(devices)}, name, setup.workDir);
    runner.waitForStart(kStartLimit);
    floor.waitForLine("started ");

    // The runner's devices start back to back, so their rounds come in one
    // burst per period: the window opens and closes between two bursts.
    auto windowStart = runner.log().lastStart() + kBetweenBursts;
    while (windowStart < Clock::now() + warmUp) windowStart += kPeriod;
    const auto windowEnd = windowStart + window;
    // Reading goes on during the warm-up, so the log is up to date when the window opens.
    runner.followUntil(windowStart);
    const double runnerCpu = runner.process().cpuSeconds();
    const double floorCpu = floor.process().cpuSeconds();
    const ProcessCpu floorBefore = floor.counts();

    runner.followUntil(windowEnd);
    FloorComparison comparison;
    comparison.devices = devices;
    comparison.windowSeconds = std::chrono::duration<double>(window).count();
    comparison.runner.cpuSeconds = runner.process().cpuSeconds() - runnerCpu;
    comparison.floor.cpuSeconds = floor.process().cpuSeconds() - floorCpu;
    comparison.runnerAtEnd = runner.process().status();
    comparison.floorAtEnd = floor.process().status();
    const ProcessCpu floorAfter = floor.counts();
    comparison.floor.rounds = floorAfter.rounds - floorBefore.rounds;
    comparison.floor.failed = floorAfter.failed - floorBefore.failed;
    // Leaves half a second for the lines of the last rounds to arrive; the queries below still
    // count only up to windowEnd.
    runner.followUntil(windowEnd + 500ms);
    comparison.runner.rounds = runner.log().roundsBetween(windowStart, windowEnd);
    comparison.runner.failed = runner.log().failuresBetween(windowStart, windowEnd);
    // For a 60 s window and 100 devices: 60 / 5 = 12 periods, times 100 gives 1200 rounds.
    comparison.roundsExpected = static_cast<unsigned long>(window / kPeriod) * devices;
    return comparison;
}

}  // namespace deskbench
