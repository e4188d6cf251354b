#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bacnet/device_address.h"
#include "bacnet/endpoint.h"
#include "bacnet/who_is.h"

// Commissioning: finding BACnet/IP devices with Who-Is and checking that
// each serves the four analog inputs the plug-in reads.
namespace ktohost {

struct DiscoveryOptions {
    // Local address to send from (port 0: an ephemeral port).
    bacnet::Endpoint bind{0x7F000001, 0};
    // Who-Is goes as a broadcast to each of these and by unicast to each peer.
    std::vector<bacnet::Endpoint> broadcastTo;
    std::vector<bacnet::Endpoint> peers;
    // With a BBMD: the asking socket registers with it as a foreign device
    // and sends the Who-Is as Distribute-Broadcast-To-Network.
    struct ForeignRegistration {
        bacnet::Endpoint bbmd;
        std::chrono::seconds timeToLive{60};
    };
    std::optional<ForeignRegistration> foreign;
    std::optional<bacnet::InstanceRange> range;
    // How long I-Am answers are collected.
    std::chrono::milliseconds timeout{3000};
    // When set, collecting ends this long after the first I-Am (or at the
    // timeout, if that comes first).
    std::optional<std::chrono::milliseconds> settle;
    // Asked between datagrams, at least every 10 ms: true ends collecting.
    std::function<bool()> stopRequested;
    // How long each ReadProperty of a point waits for its answer.
    std::chrono::milliseconds readTimeout{1000};
};

struct PointReport {
    std::uint32_t instance = 0;
    bool present = false;
    float value = 0.0f;
    std::optional<std::string> name;
    std::optional<std::uint32_t> units;
    // Why the point counts as missing.
    std::string problem;
};

struct FoundDevice {
    bacnet::IAm iAm;
    // The device's own address: a Forwarded-NPDU's origin, and behind a
    // router its network and MAC.
    bacnet::DeviceAddress address;
    // How its I-Am came: "direct", or "forwarded by BBMD HOST:PORT"; each once.
    std::vector<std::string> paths;
    std::vector<PointReport> points;
    // The device object's object-name, as the device gave it.
    std::optional<std::string> name;

    bool hasAllPoints() const;
};

// The devices whose I-Am arrived while collecting, by unicast to the
// asking socket or broadcast where the Who-Is was broadcast, by instance
// then address, each once with every path it was heard by; their points
// not yet read. Throws std::system_error when the socket cannot be bound or
// a Who-Is cannot be sent, bacnet::RegistrationError when the BBMD refuses
// or does not answer, and bacnet::RegistrationStopped when a stop came
// while registering.
std::vector<FoundDevice> findDevices(const DiscoveryOptions& options);

// findDevices, then the object-name of every device found and present-value,
// object-name and units of each of its four analog inputs.
std::vector<FoundDevice> discover(const DiscoveryOptions& options);

// Where the Who-Is went and where from, for a message about no answer
// (a BBMD's first: "distributed by BBMD 127.0.0.1:47809, ..."):
// "broadcast to 127.255.255.255:47808 on lo, unicast to 127.0.0.1:40000 on
// lo, from 127.0.0.1 on lo" ("from any local address" without --bind).
std::string whoIsRoute(const DiscoveryOptions& options);

}  // namespace ktohost
