#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bacnet/device_address.h"
#include "bacnet/endpoint.h"

namespace bacnet {
class UdpSocket;
}

namespace ktohost {

// What a device says of one of the probe's analog inputs.
struct PointName {
    std::uint32_t instance = 0;
    std::optional<std::string> name;           // object-name
    std::optional<std::uint32_t> units;        // BACnet engineering units
};

struct PointNames {
    // The device object's instance and object-name.
    std::optional<std::uint32_t> deviceInstance;
    std::optional<std::string> deviceName;
    std::vector<PointName> points;  // one per point of the probe, in record order
    // Why some were not read, naming the first property that was not
    // ("object-name of analog-input 3000367: text in character set JIS X
    // 0208 (2), which is not decoded"); empty when all were.
    std::string problem;
};

// Every point of the probe without name or units, and why.
PointNames unreadPointNames(std::string problem);

// Reads the device object's instance and name (asking for the wildcard
// instance), and object-name and units of the probe's four analog inputs,
// from the BACnet/IP device at peer (HOST:PORT or HOST:PORT/NET:MAC), each
// with one ReadProperty on a socket of its own, outside the plug-in. A
// device that leaves a request unanswered is asked nothing more. Names are
// made valid UTF-8.
PointNames readPointNames(const std::string& peer, std::chrono::milliseconds timeout);

// The same on socket, bound to pointNamesSocketAddress(device). A receive
// that the socket's shutdownReceive ends counts as no answer.
PointNames readPointNames(bacnet::UdpSocket& socket, const bacnet::DeviceAddress& device,
                          std::chrono::milliseconds timeout);
bacnet::Endpoint pointNamesSocketAddress(const bacnet::DeviceAddress& device);

}  // namespace ktohost
