#pragma once

#include <cstddef>
#include <string>

#include "sample_stats.h"

namespace deskbench {

// A steady-state sampling pass through the plug-in (its first ReadProperty
// request to its SendSP) against an in-process simulator, and four
// ReadProperty round trips by a minimal blocking client to the same
// simulator; microseconds.
struct PassLatency {
    std::size_t samples = 0;  // of each kind
    unsigned int streams = 0;  // devices, and raw clients, side by side
    Spread pass;
    Spread raw;
};

// Several devices and as many raw clients run on their own 5-second
// cadence, phases spread evenly over the period so that no two exchanges
// overlap: every timed pass and every timed set of round trips comes after
// a 5-second sleep. A device's first, cold pass and a client's first round
// are not timed.
PassLatency MeasurePassLatency(const std::string& pluginPath, std::size_t samples);

}  // namespace deskbench
