/*
 * Asks one BACnet device for its own instance and name, then for the name and units of each analog
 * input in kPointInstances, one request after another on the same socket. The result starts with
 * every point unread and the answers fill it in, so a return halfway still lists all points. A
 * property answered without a usable value stays empty and the reading goes on, while a request
 * without an answer ends it.
 */
#include "point_names.h"

#include "bacnet/device_address.h"
#include "bacnet/names.h"
#include "bacnet/protocol.h"
#include "bacnet/read_property_exchange.h"
#include "bacnet/udp_socket.h"
#include "base/utf8_text.h"
#include "driver/PointTable.h"

namespace ktohost {

PointNames unreadPointNames(std::string problem)
{
    PointNames names;
    for (const std::int32_t instance : kPointInstances)
        names.points.push_back({static_cast<std::uint32_t>(instance), std::nullopt, std::nullopt});
    names.problem = std::move(problem);
    return names;
}

bacnet::Endpoint pointNamesSocketAddress(const bacnet::DeviceAddress& device)
{
    // A device on loopback is asked from a socket on loopback; for others the socket is bound to
    // no particular interface and the system's routing picks one.
    return bacnet::parseHost(device.ip.isLoopback() ? "127.0.0.1" : "0.0.0.0");
}

PointNames readPointNames(bacnet::UdpSocket& socket, const bacnet::DeviceAddress& device,
                          std::chrono::milliseconds timeout)
{
    PointNames names = unreadPointNames(std::string());
    // Counts up over both loops, so that each request has a number of its own: 0 and 1 ask the
    // device object, 2 and 3 the first point. Four points end at 9, far from where eight bits
    // wrap.
    std::uint8_t invokeId = 0;
    for (const std::uint32_t property : {bacnet::kPropertyObjectIdentifier, bacnet::kPropertyObjectName}) {
        // The wildcard lets a device answer without its instance being known beforehand; the
        // object identifier it returns then holds the real one.
        const bacnet::ReadPropertyRequest request{
            {bacnet::kObjectDevice, bacnet::kWildcardDeviceInstance}, property};
        const auto answer = bacnet::exchangeReadProperty(socket, device, invokeId++, request, timeout);
        if (!answer) {
            // Replaces a problem noted before, whereas the other branches keep the first one.
            names.problem = "no answer within " + std::to_string(timeout.count()) + " ms";
            return names;
        }
        if (answer->kind != bacnet::Answer::Kind::Value) {
            if (names.problem.empty()) names.problem = answer->problem;
        } else if (answer->type == bacnet::AppTag::ObjectIdentifier) {
            names.deviceInstance = answer->object.instance;
        } else if (answer->type == bacnet::AppTag::CharacterString) {
            names.deviceName = validUtf8(answer->text);
        }
    }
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
            // Both failure branches below start with this, as in "units of analog-input 5: ".
            const std::string what = std::string(isName ? "object-name" : "units") +
                                     " of analog-input " + std::to_string(point.instance) + ": ";
            if (answer->kind != bacnet::Answer::Kind::Value) {
                if (names.problem.empty()) names.problem = what + answer->problem;
            } else if (answer->type != wanted) {
                if (names.problem.empty())
                    names.problem = what + "a " + bacnet::applicationTagName(static_cast<std::uint32_t>(answer->type)) +
                                    ", not " + bacnet::applicationTagName(static_cast<std::uint32_t>(wanted));
            } else if (isName) {
                point.name = validUtf8(answer->text);
            } else {
                point.units = answer->number;
            }
        }
    }
    return names;
}

PointNames readPointNames(const std::string& peer, std::chrono::milliseconds timeout)
{
    // An address that does not parse throws out of this function, before a socket is opened.
    const bacnet::DeviceAddress device = bacnet::parseDeviceAddress(peer);
    bacnet::UdpSocket socket(pointNamesSocketAddress(device));
    return readPointNames(socket, device, timeout);
}

}  // namespace ktohost
