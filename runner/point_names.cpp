/*
 * Reads the object-name and units of each driver point from a BACnet/IP device, one ReadProperty
 * exchange at a time over a single UDP socket. readPointNames lists all points first, then fills
 * them in from what readProperty returns. The next request goes out only after the previous one is
 * settled, and a timeout ends the read with the values gathered so far.
 */
#include "point_names.h"

#include <algorithm>
#include <iterator>

#include "bacnet/client_codec.h"
#include "bacnet/endpoint.h"
#include "bacnet/property_answer.h"
#include "bacnet/protocol.h"
#include "bacnet/udp_socket.h"
#include "driver/PointTable.h"

namespace ktohost {

namespace {

using Clock = std::chrono::steady_clock;

// One ReadProperty exchange; an answer counts only from the device and with
// the request's invoke id. Nothing when none came within timeout.
std::optional<bacnet::PropertyAnswer> readProperty(bacnet::UdpSocket& socket,
                                                   const bacnet::Endpoint& device,
                                                   std::uint8_t invokeId,
                                                   const bacnet::ReadPropertyRequest& request,
                                                   std::chrono::milliseconds timeout)
{
    // A failed send comes back as an answer carrying a problem text, so the caller can tell it
    // from a timeout, which is nullopt.
    if (!socket.sendTo(bacnet::encodeReadPropertyRequest(invokeId, request), device)) {
        bacnet::PropertyAnswer unsent;
        unsent.problem = "request not sent";
        return unsent;
    }
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The deadline is fixed, so unrelated datagrams use up the wait instead of restarting it;
        // the clamp keeps a passed deadline from giving a negative wait.
        const auto left = std::max(std::chrono::milliseconds(0),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        auto datagram = socket.receive(left);
        if (!datagram) return std::nullopt;
        if (!(datagram->sender == device)) continue;
        auto answer = bacnet::decodePropertyAnswer(datagram->bytes.data(), datagram->bytes.size());
        // A repeated answer to an earlier request carries another invoke id and is skipped here.
        if (answer.kind == bacnet::Answer::Kind::NotAnswer || answer.invokeId != invokeId) continue;
        return answer;
    }
}

}  // namespace

PointNames readPointNames(const std::string& peer, std::chrono::milliseconds timeout)
{
    PointNames names;
    for (const std::int32_t instance : kPointInstances)
        names.points.push_back({static_cast<std::uint32_t>(instance), std::nullopt, std::nullopt});
    const bacnet::Endpoint device = bacnet::parseEndpoint(peer);
    bacnet::UdpSocket socket(bacnet::parseHost(device.isLoopback() ? "127.0.0.1" : "0.0.0.0"));
    // Goes up by one per request, so two per point, and wraps from 255 to 0.
    std::uint8_t invokeId = 0;
    for (PointName& point : names.points) {
        for (const std::uint32_t property : {bacnet::kPropertyObjectName, bacnet::kPropertyUnits}) {
            const bacnet::ReadPropertyRequest request{{bacnet::kObjectAnalogInput, point.instance}, property};
            const auto answer = readProperty(socket, device, invokeId++, request, timeout);
            // A silent device costs one timeout, not one for each remaining property; points not
            // reached keep empty name and units.
            if (!answer) {
                names.problem = "no answer within " + std::to_string(timeout.count()) + " ms";
                return names;
            }
            if (answer->kind != bacnet::Answer::Kind::Value) {
                // Keeps the first problem only; the loop goes on, since other properties may still
                // be answered.
                if (names.problem.empty()) names.problem = answer->problem;
            } else if (property == bacnet::kPropertyObjectName &&
                       answer->type == bacnet::AppTag::CharacterString) {
                point.name = answer->text;
            } else if (property == bacnet::kPropertyUnits && answer->type == bacnet::AppTag::Enumerated) {
                point.units = answer->number;
            }
        }
    }
    return names;
}

}  // namespace ktohost
