#pragma once

#include <string>
#include <vector>

#include "command_line/runner_options.h"

namespace ktohost {

// One device of a run, as the command line or the site file names it.
struct RunDevice {
    unsigned int dataId = 1;
    // HOST:PORT or device:INSTANCE; empty: a device of the built-in simulator.
    std::string peer;
    std::string settingsFile;
    std::string label;  // from the site file; may be empty
};

// The run's devices: those of --site, or --devices N with data ids from
// --data-id, each reading --peer (or a built-in simulated device of its
// own) with the settings of --settings. Throws UsageError for a site file
// that is not one.
std::vector<RunDevice> runDevices(const RunnerOptions& options);

// Why --sim-at or --sim-fault cannot apply to these devices: no device
// reads the built-in simulator, or a fault names a data id that the run
// lacks or whose device reads a peer. Empty when they apply.
std::string simulatorOptionProblem(const std::vector<RunDevice>& devices,
                                   const RunnerOptions& options);

// "device 2", or "device 2 \"return air\"" with a label.
std::string deviceName(const RunDevice& device);

}  // namespace ktohost
