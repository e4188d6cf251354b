#pragma once

#include <cstdint>

#include "bacnet/endpoint.h"

namespace deskbench {

// The least BACnet/IP client that reads a present-value: a connected UDP
// socket, one blocking send and one blocking receive per read, no poll and
// no drain. The yardstick the plug-in's pass is compared with.
class RawBacnetClient {
public:
    // Throws std::system_error when no socket can be set up.
    explicit RawBacnetClient(const bacnet::Endpoint& peer);
    ~RawBacnetClient();
    RawBacnetClient(const RawBacnetClient&) = delete;
    RawBacnetClient& operator=(const RawBacnetClient&) = delete;

    // The present-value of analog-input instance; throws std::runtime_error
    // when no REAL answer to this request comes within 3 s.
    float readAnalogInput(std::uint32_t instance);

private:
    int fd_ = -1;
    std::uint8_t invokeId_ = 0;
};

}  // namespace deskbench
