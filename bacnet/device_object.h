#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol.h"
#include "server_codec.h"

namespace bacnet {

// The simulator's device object: what its I-Am announces and what a
// ReadProperty of its properties gives.
struct DeviceObject {
    static constexpr std::uint32_t kDefaultInstance = 3000000;
    // BACnet 1, revision 14: the protocol the device's services follow.
    static constexpr std::uint32_t kProtocolVersion = 1;
    static constexpr std::uint32_t kProtocolRevision = 14;
    // system-status operational.
    static constexpr std::uint32_t kOperational = 0;

    std::uint32_t instance = kDefaultInstance;
    std::string name = "ktosim";
    std::uint32_t vendorId = 0;
    std::string vendorName = "kto desk tools";
    std::string modelName = "ktosim";
};

// True when a request for object is one for this device's device object:
// its own instance, or the wildcard instance 4194303.
bool addressesDevice(const DeviceObject& device, const ObjectId& object);

// The outcome of a ReadProperty of one of the simulator's own properties:
// the value (an array read whole gives its elements), or an error.
struct PropertyRead {
    std::vector<ApplicationValue> values;
    std::uint32_t errorClass = 0;
    std::uint32_t errorCode = 0;

    bool failed() const { return values.empty(); }
    static PropertyRead of(ApplicationValue value);
    static PropertyRead error(std::uint32_t errorClass, std::uint32_t errorCode);
};

// A property of the device object. objects is its object-list (the device
// first, then the analog inputs it serves). A property the device object
// lacks gives property / unknown-property; an array index on a property
// other than object-list, property / property-is-not-an-array.
PropertyRead readDeviceProperty(const DeviceObject& device, const std::vector<ObjectId>& objects,
                                std::uint32_t property, std::uint32_t arrayIndex);

// The object-name and units (BACnet engineering units) of the simulator's
// analog inputs.
std::string simulatedPointName(std::uint32_t instance);
std::uint32_t simulatedPointUnits(std::uint32_t instance);

}  // namespace bacnet
