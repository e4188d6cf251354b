#pragma once

#include <cstddef>
#include <string>

namespace deskbench {

// Wall time of one complete sampling pass through the plug-in (its first
// ReadProperty request to its SendSP) against an in-process simulator, and
// of four raw ReadProperty round trips to the same simulator through the
// host's UDP transport alone; medians in microseconds.
struct PassLatency {
    std::size_t samples = 0;
    double passMedianUs = 0.0;
    double rawMedianUs = 0.0;
};

// Each sample uses a fresh device (whose first pass starts with InitSetting)
// and a fresh transport; the two kinds alternate.
PassLatency MeasurePassLatency(const std::string& pluginPath, std::size_t samples);

}  // namespace deskbench
