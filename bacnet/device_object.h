#pragma once

#include <cstdint>
#include <string>

namespace bacnet {

// The simulator's device object: what its I-Am announces and what a
// ReadProperty of its object-name gives.
struct DeviceObject {
    static constexpr std::uint32_t kDefaultInstance = 3000000;

    std::uint32_t instance = kDefaultInstance;
    std::string name = "ktosim";
    std::uint32_t vendorId = 0;
};

// The object-name and units (BACnet engineering units) of the simulator's
// analog inputs.
std::string simulatedPointName(std::uint32_t instance);
std::uint32_t simulatedPointUnits(std::uint32_t instance);

}  // namespace bacnet
