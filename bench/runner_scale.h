#pragma once

#include <chrono>
#include <cstddef>

#include "followed_runner.h"
#include "sample_stats.h"

namespace deskbench {

// One `ktohost --devices N` as it runs by default (built-in simulator in
// the same process), history on, output to a file, the whole process
// measured from outside over a steady window.
struct ScaleRun {
    unsigned int devices = 0;
    // Rounds each device saved within its own first (window / 5 s) periods
    // and a half, against one per period plus its first.
    unsigned long rounds = 0;
    unsigned long roundsExpected = 0;
    // Seconds between two successive rounds of one device: the period the
    // devices kept, as read (every 100 ms, so within about 0.2 s when the
    // runner holds its lines up to 100 ms).
    Spread period;
    unsigned long failedPasses = 0;
    double startSeconds = 0.0;   // process start to the last device's InitSetting
    double windowSeconds = 0.0;  // opens 2.5 s after the last device started
    double cpuSeconds = 0.0;     // whole process, in the window
    unsigned long windowRounds = 0;
    unsigned long windowRoundsExpected = 0;  // one per device and period
    ProcessStatus atEnd;         // at the window's end
    double stopSeconds = 0.0;    // SIGTERM to exit
    int exitCode = -1;
};

// window: whole 5-second periods, at least one; throws
// std::invalid_argument otherwise.
ScaleRun RunScale(const RunnerSetup& setup, unsigned int devices, std::chrono::seconds window);

}  // namespace deskbench
