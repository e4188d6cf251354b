#include "read_property_exchange.h"

#include <algorithm>

namespace bacnet {

std::optional<PropertyAnswer> exchangeReadProperty(UdpSocket& socket, const DeviceAddress& device,
                                                   std::uint8_t invokeId,
                                                   const ReadPropertyRequest& request,
                                                   std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    if (!socket.sendTo(encodeReadPropertyRequest(invokeId, request, device.remote), device.ip)) {
        PropertyAnswer unsent;
        unsent.problem = "request not sent";
        return unsent;
    }
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::max(std::chrono::milliseconds(0),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        auto datagram = socket.receive(left);
        if (!datagram) return std::nullopt;
        const auto from =
            senderAddress(datagram->bytes.data(), datagram->bytes.size(), datagram->sender);
        if (!from || *from != device) continue;
        auto answer = decodePropertyAnswer(datagram->bytes.data(), datagram->bytes.size());
        if (answer.kind == Answer::Kind::NotAnswer || answer.invokeId != invokeId) continue;
        return answer;
    }
}

}  // namespace bacnet
