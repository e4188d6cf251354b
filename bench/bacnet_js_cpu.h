#pragma once

#include <chrono>
#include <string>

#include "counting_process.h"

namespace deskbench {

struct CpuSetup {
    std::string ktohost;
    std::string ktosim;
    std::string node;        // empty: no node, no client figure
    std::string script;      // bacnet_js_rounds.js
    std::string interopDir;  // where @bacnet-js/client is installed
    std::string self;        // this program, for its thread-floor mode
    std::string workDir;
};

// The same work three ways, side by side over the same window, each against
// a ktosim process of its own: reading four present-values from each of N
// devices every 5 s.
//   - runner: `ktohost --devices N --peer ...`, history on, output to a file;
//   - client: N loops of the @bacnet-js/client npm client in one node
//     process (bacnet_js_rounds.js), JIT-warm after the warm-up;
//   - floor: N threads of the least blocking reader (RunThreadFloor).
struct CpuComparison {
    unsigned int devices = 0;
    double windowSeconds = 0.0;
    ProcessCpu runner;
    ProcessCpu client;
    ProcessCpu floor;
    bool haveClient = false;
};

CpuComparison CompareCpu(const CpuSetup& setup, unsigned int devices, std::chrono::seconds warmUp,
                         std::chrono::seconds window);

}  // namespace deskbench
