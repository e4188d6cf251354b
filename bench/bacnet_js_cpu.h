#pragma once

#include <string>

namespace deskbench {

// The @bacnet-js/client npm client reading the four points, as
// bacnet_js_rounds.js measures it.
struct ClientCpu {
    unsigned long rounds = 0;
    double cpuMicros = 0.0;
    double wallMillis = 0.0;
    double processCpuMicros = 0.0;  // from node's start, loading the stack included
};

// Runs node on the script against peer; throws std::runtime_error when the
// script does not report.
ClientCpu MeasureBacnetJsClient(const std::string& node, const std::string& script,
                                const std::string& interopDir, const std::string& peer,
                                unsigned long rounds);

}  // namespace deskbench
