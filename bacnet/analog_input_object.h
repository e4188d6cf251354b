#pragma once

#include <cstdint>

#include "device_object.h"
#include "point_fault.h"

namespace bacnet {

// A property of one of the simulator's analog inputs other than
// present-value (which the simulator answers with its profile and faults):
// object-identifier, object-name, object-type, status-flags, event-state,
// out-of-service, units, reliability and property-list. An out-of-service
// fault sets out-of-service and its status flag, fault:RELIABILITY the
// reliability and the fault flag; the other faults touch none of these.
// Any other property gives property / unknown-property, an array index on
// a property other than property-list property / property-is-not-an-array.
PropertyRead readAnalogInputProperty(const DeviceObject& device, std::uint32_t instance,
                                     const PointFault& fault, std::uint32_t property,
                                     std::uint32_t arrayIndex);

}  // namespace bacnet
