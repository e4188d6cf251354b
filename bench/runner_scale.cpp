/*
 * Runs one ktohost with a given number of devices and measures it over a window of whole 5-second
 * periods. The window opens once every device has started; CPU time is read at both of its edges,
 * and the round counts come from the runner's log. The figures are collected before the runner is
 * stopped, and the stop itself is timed last.
 */
#include "runner_scale.h"

#include <stdexcept>

namespace deskbench {

namespace {

using namespace std::chrono_literals;
using Clock = FollowedRunner::Clock;

constexpr auto kPeriod = 5s;
constexpr auto kSteadyDelay = 2500ms;  // the window opens between two rounds
constexpr auto kStartLimit = 300s;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

ScaleRun RunScale(const RunnerSetup& setup, unsigned int devices, std::chrono::seconds window)
{
    const long periods = window / kPeriod;
    // 60 s gives 12 periods; 3 s gives none and 62 s leaves a rest of 2 s, so both are refused.
    if (periods < 1 || window % kPeriod != std::chrono::seconds::zero())
        throw std::invalid_argument("the scale window needs whole 5 s periods");
    FollowedRunner runner(setup, devices, std::string(), "scale-" + std::to_string(devices));

    ScaleRun run;
    run.devices = devices;
    run.startSeconds = Seconds(runner.waitForStart(kStartLimit));
    const auto windowStart = runner.log().lastStart() + kSteadyDelay;
    const auto windowEnd = windowStart + periods * kPeriod;
    // Returns close to the window's edge, so that the CPU reading next to it belongs to that
    // moment.
    runner.followUntil(windowStart);
    const double cpuAtStart = runner.process().cpuSeconds();
    runner.followUntil(windowEnd);
    run.cpuSeconds = runner.process().cpuSeconds() - cpuAtStart;
    run.atEnd = runner.process().status();
    // Lines of the window's last rounds may still be on their way.
    runner.followUntil(windowEnd + 500ms);

    run.windowSeconds = Seconds(windowEnd - windowStart);
    run.windowRounds = runner.log().roundsBetween(windowStart, windowEnd);
    // One more than the periods, for the round right after a device's start. With 60 s and 100
    // devices that is 13 * 100 = 1300, against 1200 inside the window.
    run.roundsExpected = static_cast<unsigned long>(periods + 1) * devices;
    run.rounds = runner.log().roundsWithinOwnStart(periods * kPeriod + kSteadyDelay);
    run.windowRoundsExpected = static_cast<unsigned long>(periods) * devices;
    // Unlike the window's counts, the gaps and the failed passes cover the whole run, start-up
    // included.
    run.period = SpreadOf(runner.log().gaps());
    run.failedPasses = runner.log().failedPasses();
    const auto stopped = runner.stop();
    run.stopSeconds = stopped.seconds;
    run.exitCode = stopped.exitCode;
    return run;
}

}  // namespace deskbench
