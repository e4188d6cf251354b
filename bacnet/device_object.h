#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kto_version.h"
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
    // firmware-revision and application-software-version.
    std::string softwareVersion = KTO_VERSION;
    // The character set of the object-names of the device and its points
    // (0 UTF-8, 4 UCS-2, 5 ISO 8859-1).
    std::uint8_t nameCharacterSet = 0;
};

// Throws std::invalid_argument when the device's name cannot be sent in
// its nameCharacterSet (a set other than 0, 4 and 5, or a character the set
// lacks).
void checkNameCharacterSet(const DeviceObject& device);

// True when a request for object is one for this device's device object:
// its own instance, or the wildcard instance 4194303.
bool addressesDevice(const DeviceObject& device, const ObjectId& object);

// The outcome of a ReadProperty of one of the simulator's own properties:
// the value (an array or list read whole gives its elements, none for an
// empty one), or an error.
struct PropertyRead {
    std::vector<ApplicationValue> values;
    bool isError = false;
    std::uint32_t errorClass = 0;
    std::uint32_t errorCode = 0;

    bool failed() const { return isError; }
    static PropertyRead of(ApplicationValue value);
    static PropertyRead error(std::uint32_t errorClass, std::uint32_t errorCode);
};

// An array property: read whole without an index; by index, 0 its length
// and 1.. its elements (past the end: property / invalid-array-index).
PropertyRead readArray(const std::vector<ApplicationValue>& elements, std::uint32_t arrayIndex);

// A property of the device object: every property a device must serve
// (object-list and property-list by index too). objects is its object-list
// (the device first, then the analog inputs it serves). A property the
// device object lacks gives property / unknown-property; an array index on
// a property that is no array, property / property-is-not-an-array.
PropertyRead readDeviceProperty(const DeviceObject& device, const std::vector<ObjectId>& objects,
                                std::uint32_t property, std::uint32_t arrayIndex);

// The object-name and units (BACnet engineering units) of the simulator's
// analog inputs.
std::string simulatedPointName(std::uint32_t instance);
std::uint32_t simulatedPointUnits(std::uint32_t instance);

}  // namespace bacnet
