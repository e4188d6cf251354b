#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol.h"

// Device discovery: the unconfirmed Who-Is request and its I-Am answer
// (ANSI/ASHRAE 135 clause 16.10), each a complete BACnet/IP datagram.
namespace bacnet {

// The device instances a Who-Is asks for; both limits in 0..4194303.
struct InstanceRange {
    std::uint32_t low = 0;
    std::uint32_t high = kMaxInstance;

    bool includes(std::uint32_t instance) const { return low <= instance && instance <= high; }
    bool operator==(const InstanceRange& other) const
    {
        return low == other.low && high == other.high;
    }
};

struct WhoIs {
    // Empty: every device is asked.
    std::optional<InstanceRange> range;

    bool asks(std::uint32_t instance) const { return !range || range->includes(instance); }
};

struct IAm {
    std::uint32_t deviceInstance = 0;
    std::uint32_t maxApdu = kMaxApduOverIp;
    std::uint32_t segmentation = kNoSegmentation;
    std::uint32_t vendorId = 0;

    bool operator==(const IAm& other) const
    {
        return deviceInstance == other.deviceInstance && maxApdu == other.maxApdu &&
               segmentation == other.segmentation && vendorId == other.vendorId;
    }
};

// Broadcast: an Original-Broadcast-NPDU to every network (DNET 65535, so
// that routers pass it on), else an Original-Unicast-NPDU. Throws
// std::invalid_argument for a limit above 4194303 or low above high.
Bytes encodeWhoIs(const WhoIs& request, bool broadcast);
// The Who-Is as a foreign device asks a BBMD to broadcast it: a
// Distribute-Broadcast-To-Network to every network.
Bytes encodeDistributedWhoIs(const WhoIs& request);
// Nothing when the datagram is not a well-formed Who-Is.
std::optional<WhoIs> decodeWhoIs(const std::uint8_t* data, std::size_t size);

// Sent by unicast to the device that asked. Throws std::invalid_argument for
// an instance above 4194303 or a vendor id above 65535.
Bytes encodeIAm(const IAm& answer);
// Nothing when the datagram is not a well-formed I-Am.
std::optional<IAm> decodeIAm(const std::uint8_t* data, std::size_t size);

}  // namespace bacnet
