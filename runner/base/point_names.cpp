#include "point_names.h"

#include "bacnet/endpoint.h"
#include "bacnet/names.h"
#include "bacnet/protocol.h"
#include "bacnet/read_property_exchange.h"
#include "bacnet/udp_socket.h"
#include "driver/PointTable.h"

namespace ktohost {

PointNames readPointNames(const std::string& peer, std::chrono::milliseconds timeout)
{
    PointNames names;
    for (const std::int32_t instance : kPointInstances)
        names.points.push_back({static_cast<std::uint32_t>(instance), std::nullopt, std::nullopt});
    const bacnet::Endpoint device = bacnet::parseEndpoint(peer);
    bacnet::UdpSocket socket(bacnet::parseHost(device.isLoopback() ? "127.0.0.1" : "0.0.0.0"));
    std::uint8_t invokeId = 0;
    for (PointName& point : names.points) {
        for (const std::uint32_t property : {bacnet::kPropertyObjectName, bacnet::kPropertyUnits}) {
            const bool isName = property == bacnet::kPropertyObjectName;
            const bacnet::ReadPropertyRequest request{{bacnet::kObjectAnalogInput, point.instance}, property};
            const auto answer = bacnet::exchangeReadProperty(socket, device, invokeId++, request, timeout);
            if (!answer) {
                names.problem = "no answer within " + std::to_string(timeout.count()) + " ms";
                return names;
            }
            const bacnet::AppTag wanted = isName ? bacnet::AppTag::CharacterString : bacnet::AppTag::Enumerated;
            const std::string what = std::string(isName ? "object-name" : "units") +
                                     " of analog-input " + std::to_string(point.instance) + ": ";
            if (answer->kind != bacnet::Answer::Kind::Value) {
                if (names.problem.empty()) names.problem = what + answer->problem;
            } else if (answer->type != wanted) {
                if (names.problem.empty())
                    names.problem = what + "a " + bacnet::applicationTagName(static_cast<std::uint32_t>(answer->type)) +
                                    ", not " + bacnet::applicationTagName(static_cast<std::uint32_t>(wanted));
            } else if (isName) {
                point.name = answer->text;
            } else {
                point.units = answer->number;
            }
        }
    }
    return names;
}

}  // namespace ktohost
