#include "discovery.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "bacnet/client_codec.h"
#include "bacnet/frame.h"
#include "bacnet/foreign_device.h"
#include "bacnet/interface_broadcast.h"
#include "bacnet/property_answer.h"
#include "bacnet/protocol.h"
#include "bacnet/read_property_exchange.h"
#include "bacnet/udp_socket.h"
#include "base/utf8_text.h"
#include "driver/PointTable.h"

namespace ktohost {

namespace {

using bacnet::Endpoint;
using bacnet::UdpSocket;
using Clock = std::chrono::steady_clock;

// How long the asking socket is waited on before the broadcast listeners
// are looked at.
constexpr std::chrono::milliseconds kListenerSlice{10};

std::chrono::milliseconds leftUntil(Clock::time_point deadline)
{
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

void sendWhoIs(UdpSocket& socket, const DiscoveryOptions& options)
{
    const bacnet::WhoIs request{options.range};
    auto send = [&](const bacnet::Bytes& frame, const Endpoint& to) {
        if (!socket.sendTo(frame, to))
            throw std::system_error(errno, std::generic_category(), "Who-Is to " + to.text());
    };
    if (options.foreign) send(bacnet::encodeDistributedWhoIs(request), options.foreign->bbmd);
    if (!options.broadcastTo.empty()) {
        socket.allowBroadcast();
        const bacnet::Bytes frame = bacnet::encodeWhoIs(request, true);
        for (const Endpoint& to : options.broadcastTo) send(frame, to);
    }
    const bacnet::Bytes frame = bacnet::encodeWhoIs(request, false);
    for (const Endpoint& to : options.peers) send(frame, to);
}

// One ReadProperty exchange; no answer is an answer whose problem says so.
bacnet::PropertyAnswer readProperty(UdpSocket& socket, const bacnet::DeviceAddress& device,
                                    std::uint8_t invokeId,
                                    const bacnet::ReadPropertyRequest& request,
                                    std::chrono::milliseconds timeout)
{
    if (auto answer = bacnet::exchangeReadProperty(socket, device, invokeId, request, timeout))
        return *answer;
    bacnet::PropertyAnswer none;
    none.problem = "no answer within " + std::to_string(timeout.count()) + " ms";
    return none;
}

PointReport inspectPoint(UdpSocket& socket, const bacnet::DeviceAddress& device, std::uint32_t instance,
                         std::uint8_t& invokeId, std::chrono::milliseconds timeout)
{
    auto read = [&](std::uint32_t property) {
        const bacnet::ReadPropertyRequest request{{bacnet::kObjectAnalogInput, instance}, property};
        return readProperty(socket, device, invokeId++, request, timeout);
    };
    PointReport point;
    point.instance = instance;
    const auto value = read(bacnet::kPropertyPresentValue);
    if (value.kind != bacnet::Answer::Kind::Value || value.type != bacnet::AppTag::Real) {
        point.problem = value.kind == bacnet::Answer::Kind::Value ? "present-value is not REAL"
                                                                  : value.problem;
        return point;
    }
    point.present = true;
    point.value = value.real;
    const auto name = read(bacnet::kPropertyObjectName);
    if (name.kind == bacnet::Answer::Kind::Value && name.type == bacnet::AppTag::CharacterString)
        point.name = validUtf8(name.text);
    const auto units = read(bacnet::kPropertyUnits);
    if (units.kind == bacnet::Answer::Kind::Value && units.type == bacnet::AppTag::Enumerated)
        point.units = units.number;
    return point;
}

// How a datagram from sender came: straight from the device (or its
// router), or forwarded by a BBMD.
std::string pathOf(const bacnet::Datagram& datagram)
{
    const bacnet::Frame frame = bacnet::unwrapFrame(datagram.bytes.data(), datagram.bytes.size());
    return frame.origin ? "forwarded by BBMD " + datagram.sender.text() : "direct";
}

// The address of an endpoint without its port.
std::string addressText(const Endpoint& at)
{
    const std::string text = at.text();
    return text.substr(0, text.rfind(':'));
}

}  // namespace

bool FoundDevice::hasAllPoints() const
{
    return points.size() == std::size(kPointInstances) &&
           std::all_of(points.begin(), points.end(), [](const PointReport& p) { return p.present; });
}

std::vector<FoundDevice> findDevices(const DiscoveryOptions& options)
{
    UdpSocket socket(options.bind);
    // Devices may broadcast their I-Am instead of answering the asker: listen
    // where the Who-Is was broadcast too, where that address and port are
    // free (a simulator on the same machine may hold them).
    std::vector<std::unique_ptr<UdpSocket>> listeners;
    for (const Endpoint& to : options.broadcastTo) {
        try {
            listeners.push_back(std::make_unique<UdpSocket>(to));
        } catch (const std::system_error&) {
        }
    }
    const auto stopped = [&] { return options.stopRequested && options.stopRequested(); };
    std::unique_ptr<bacnet::ForeignDevice> registration;
    if (options.foreign)
        registration = std::make_unique<bacnet::ForeignDevice>(
            socket, options.foreign->bbmd, options.foreign->timeToLive, options.stopRequested);
    sendWhoIs(socket, options);
    std::vector<FoundDevice> found;
    auto deadline = Clock::now() + options.timeout;
    auto next = [&]() -> std::optional<bacnet::Datagram> {
        while (!stopped()) {
            if (registration) registration->renewIfDue();
            const auto left = leftUntil(deadline);
            if (auto datagram = socket.receive(std::min(left, kListenerSlice))) return datagram;
            for (auto& listener : listeners)
                if (auto datagram = listener->receive(std::chrono::milliseconds(0))) return datagram;
            if (left.count() == 0) return std::nullopt;
        }
        return std::nullopt;
    };
    while (auto datagram = next()) {
        const auto iAm = bacnet::decodeIAm(datagram->bytes.data(), datagram->bytes.size());
        if (!iAm || (options.range && !options.range->includes(iAm->deviceInstance))) continue;
        const auto address =
            bacnet::senderAddress(datagram->bytes.data(), datagram->bytes.size(), datagram->sender);
        const std::string path = pathOf(*datagram);
        const auto known = std::find_if(found.begin(), found.end(), [&](const FoundDevice& d) {
            return d.iAm.deviceInstance == iAm->deviceInstance && d.address == *address;
        });
        if (known != found.end()) {
            if (std::find(known->paths.begin(), known->paths.end(), path) == known->paths.end())
                known->paths.push_back(path);
            continue;
        }
        if (found.empty() && options.settle)
            deadline = std::min(deadline, Clock::now() + *options.settle);
        found.push_back({*iAm, *address, {path}, {}, std::nullopt});
    }
    for (FoundDevice& device : found) std::sort(device.paths.begin(), device.paths.end());
    std::sort(found.begin(), found.end(), [](const FoundDevice& a, const FoundDevice& b) {
        if (a.iAm.deviceInstance != b.iAm.deviceInstance)
            return a.iAm.deviceInstance < b.iAm.deviceInstance;
        return a.address < b.address;
    });
    return found;
}

std::vector<FoundDevice> discover(const DiscoveryOptions& options)
{
    std::vector<FoundDevice> devices = findDevices(options);
    UdpSocket socket(options.bind);
    std::uint8_t invokeId = 0;
    for (FoundDevice& device : devices) {
        const bacnet::ReadPropertyRequest nameRequest{
            {bacnet::kObjectDevice, device.iAm.deviceInstance}, bacnet::kPropertyObjectName};
        const auto name =
            readProperty(socket, device.address, invokeId++, nameRequest, options.readTimeout);
        if (name.kind == bacnet::Answer::Kind::Value && name.type == bacnet::AppTag::CharacterString)
            device.name = validUtf8(name.text);
        for (const std::int32_t instance : kPointInstances)
            device.points.push_back(inspectPoint(socket, device.address,
                                                 static_cast<std::uint32_t>(instance), invokeId,
                                                 options.readTimeout));
    }
    return devices;
}

std::string whoIsRoute(const DiscoveryOptions& options)
{
    const auto on = [](const Endpoint& at) {
        const auto name = bacnet::interfaceNameOf(at.address);
        return name ? " on " + *name : std::string();
    };
    std::string route;
    if (options.foreign) route += "distributed by BBMD " + options.foreign->bbmd.text() + ", ";
    for (const Endpoint& to : options.broadcastTo) route += "broadcast to " + to.text() + on(to) + ", ";
    for (const Endpoint& to : options.peers) route += "unicast to " + to.text() + on(to) + ", ";
    return route + "from " +
           (options.bind.address == 0 ? "any local address" : addressText(options.bind) + on(options.bind));
}

}  // namespace ktohost
