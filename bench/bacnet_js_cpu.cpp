#include "bacnet_js_cpu.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "child_process.h"

namespace deskbench {

ClientCpu MeasureBacnetJsClient(const std::string& node, const std::string& script,
                                const std::string& interopDir, const std::string& peer,
                                unsigned long rounds)
{
    ktohost::ChildProcess client({node, script, peer, std::to_string(rounds), interopDir});
    ClientCpu cpu;
    bool reported = false;
    while (auto line = client.readLine(std::chrono::seconds(120))) {
        reported = reported || std::sscanf(line->c_str(), "rounds=%lu cpu_us=%lf wall_ms=%lf process_cpu_us=%lf",
                                           &cpu.rounds, &cpu.cpuMicros, &cpu.wallMillis,
                                           &cpu.processCpuMicros) == 4;
    }
    const auto code = client.wait(std::chrono::seconds(10));
    if (!reported || !code || *code != 0)
        throw std::runtime_error("bacnet_js_rounds.js did not report (exit " +
                                 (code ? std::to_string(*code) : std::string("none")) + ")");
    return cpu;
}

}  // namespace deskbench
