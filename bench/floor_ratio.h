#pragma once

#include <chrono>
#include <string>

#include "counting_process.h"
#include "followed_runner.h"

namespace deskbench {

// The runner against its like-for-like floor, side by side over the same
// window: `ktohost --devices N` as it runs by default (built-in simulator,
// history on, output to a file) and `desk_bench thread-floor --devices N`
// (N threads started back to back, each with its own connected UDP socket
// to its own device of the same built-in simulator in its process, four
// blocking reads, then a futex wait of 5 s). Both processes measured whole.
struct FloorComparison {
    unsigned int devices = 0;
    double windowSeconds = 0.0;
    ProcessCpu runner;
    ProcessCpu floor;
    unsigned long roundsExpected = 0;  // one per device and period
    ProcessStatus runnerAtEnd;
    ProcessStatus floorAtEnd;
};

// self: this program, for its thread-floor mode; window: whole 5-second
// periods, at least one.
FloorComparison CompareWithFloor(const RunnerSetup& setup, const std::string& self, unsigned int devices,
                                 std::chrono::seconds warmUp, std::chrono::seconds window);

}  // namespace deskbench
