#pragma once

#include <cstddef>
#include <string>

namespace deskbench {

// One ktohost process with many devices against a simulator in another
// process: whether every device keeps its 5-second cadence, what the runner
// costs in CPU and memory while it does.
struct ScaleRun {
    unsigned int devices = 0;
    // Rounds each device completed within 12.5 s of its own start (passes
    // at 0, 5 and 10 s expected: 3 each).
    unsigned long rounds = 0;
    unsigned long roundsExpected = 0;
    unsigned long failedPasses = 0;     // "receive failed" / "send failed" lines
    double startSeconds = 0.0;          // first line to the last device's InitSetting
    double windowSeconds = 0.0;         // steady window from 2.5 s after every device started
    double cpuSeconds = 0.0;            // runner process CPU time in the window
    unsigned long windowRounds = 0;     // rounds of all devices in the window
    std::size_t residentKiB = 0;        // at the window's end
    double stopSeconds = 0.0;           // SIGTERM to exit
    int exitCode = -1;
};

struct ScaleSetup {
    std::string ktohost;
    std::string peer;     // HOST:PORT of the simulator
    std::string workDir;  // for the history files
};

ScaleRun RunScale(const ScaleSetup& setup, unsigned int devices);

}  // namespace deskbench
