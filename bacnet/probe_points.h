#pragma once

#include <cstdint>

// The four analog inputs of the probe the plug-in reads, as the probe
// describes them: what the simulator serves and what discovery expects.
namespace bacnet {

struct ProbePoint {
    std::uint32_t instance;
    const char* name;
    std::uint32_t units;  // BACnet engineering units
};

// In record order: 62 degrees-celsius, 98 percent, 29 percent-relative-humidity.
constexpr ProbePoint kProbePoints[] = {
    {3000367, "probe temperature", 62},
    {3000368, "probe ramp", 98},
    {3000369, "probe humidity", 29},
    {3000370, "probe level", 98},
};

}  // namespace bacnet
