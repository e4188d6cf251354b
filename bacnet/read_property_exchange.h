#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "client_codec.h"
#include "device_address.h"
#include "property_answer.h"
#include "udp_socket.h"

namespace bacnet {

// One ReadProperty exchange on socket, for the commissioning tools: an answer
// counts only from device (for a routed device: from its router, naming its
// network and MAC as source) and with the request's invoke id; other datagrams
// are passed over. Nothing when no answer came within timeout; an answer whose
// problem is "request not sent" when the request could not go out.
std::optional<PropertyAnswer> exchangeReadProperty(UdpSocket& socket, const DeviceAddress& device,
                                                   std::uint8_t invokeId,
                                                   const ReadPropertyRequest& request,
                                                   std::chrono::milliseconds timeout);

}  // namespace bacnet
