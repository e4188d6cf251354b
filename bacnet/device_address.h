#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "endpoint.h"
#include "npdu.h"

namespace bacnet {

// Where a BACnet device is: its own B/IP address, or for a device on a
// network behind a router the router's B/IP address with the device's
// network number and MAC, which every request to it carries as DNET/DADR.
struct DeviceAddress {
    Endpoint ip;
    std::optional<NetworkAddress> remote;

    DeviceAddress() = default;
    DeviceAddress(const Endpoint& at) : ip(at) {}  // NOLINT: a local device's address is its endpoint
    DeviceAddress(const Endpoint& router, NetworkAddress behind) : ip(router), remote(std::move(behind)) {}

    bool routed() const { return remote.has_value(); }
    // "HOST:PORT", or "HOST:PORT/NET:MAC" with the MAC in hex ("127.0.0.1:47808/5:07").
    std::string text() const;
    // Friends, so that an Endpoint converts on either side.
    friend bool operator==(const DeviceAddress& a, const DeviceAddress& b)
    {
        return a.ip == b.ip && a.remote == b.remote;
    }
    friend bool operator!=(const DeviceAddress& a, const DeviceAddress& b) { return !(a == b); }
    friend bool operator<(const DeviceAddress& a, const DeviceAddress& b);
};

// "HOST:PORT" or "HOST:PORT/NET:MAC": NET in 1..65534, MAC 1..7 octets of
// two hex digits each. Throws std::invalid_argument saying what is wrong.
DeviceAddress parseDeviceAddress(const std::string& text);

// The address of the device that sent a datagram that came from sender:
// a Forwarded-NPDU's origin rather than the BBMD that forwarded it, and the
// NPDU's SNET/SADR behind that address. Nothing for a datagram without a
// readable BVLC and NPDU.
std::optional<DeviceAddress> senderAddress(const std::uint8_t* data, std::size_t size,
                                           const Endpoint& sender);

}  // namespace bacnet
