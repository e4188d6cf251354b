#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bacnet/device_address.h"
#include "bacnet/endpoint.h"
#include "bacnet/who_is.h"
#include "point_verdict.h"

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
    // A range wider than kWhoIsChunkWidth goes as one Who-Is per chunk
    // (whoIsPlan), kWhoIsPace apart.
    std::optional<bacnet::InstanceRange> range;
    // How long I-Am answers are collected after the last Who-Is.
    std::chrono::milliseconds timeout{3000};
    // When set, collecting ends this long after the first I-Am (or at the
    // timeout, if that comes first).
    std::optional<std::chrono::milliseconds> settle;
    // Asked between datagrams, at least every 10 ms: true ends collecting.
    std::function<bool()> stopRequested;
    // How long each ReadProperty of a point waits for its answer.
    std::chrono::milliseconds readTimeout{1000};
    // How many devices are checked at once, and how many of those behind
    // one router (the same network number).
    unsigned int concurrency = 16;
    unsigned int perRouterNetwork = 2;
    // The units each point should have, by instance; a point without an
    // entry is not judged by its units.
    std::map<std::uint32_t, std::uint32_t> expectedUnits;
    // Told what the discovery does and waits for, every progressEvery once
    // it has lasted progressAfter; empty: nothing is told.
    std::function<void(const std::string&)> progress;
    std::chrono::milliseconds progressEvery{2000};
    std::chrono::milliseconds progressAfter{5000};
};

struct PointReport {
    std::uint32_t instance = 0;
    PointReading reading;
    std::optional<std::string> name;
    std::optional<std::uint32_t> expectedUnits;
    PointVerdict verdict = PointVerdict::Missing;
    // Why the point is missing, or what is wrong with it (judgePoint).
    std::string problem;

    // True when its present-value was read.
    bool served() const { return reading.value.has_value(); }
};

// An analog input that a device's object-list names.
struct ListedInput {
    std::uint32_t instance = 0;
    std::optional<std::string> name;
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
    // When a point is missing: whether the object-list was read, how many
    // objects it holds and the analog inputs it names; objectListProblem
    // says why it was not read, or not to its end.
    bool objectListRead = false;
    std::uint32_t objectCount = 0;
    std::vector<ListedInput> analogInputs;
    std::string objectListProblem;
    // It answered none of its reads: asked once, then given up.
    bool silent = false;

    // All four points present (PointVerdict::Present).
    bool hasAllPoints() const;
    // All four points give a present-value, whatever their state.
    bool servesAllPoints() const;
    // The network number of the router the device sits behind; nothing
    // for a device on the local network.
    std::optional<std::uint16_t> routerNetwork() const
    {
        if (!address.routed()) return std::nullopt;
        return address.remote->network;
    }
};

// The devices whose I-Am arrived while collecting, by unicast to the
// asking socket or broadcast where the Who-Is was broadcast, by instance
// then address, each once with every path it was heard by; their points
// not yet read. Throws std::system_error when the socket cannot be bound or
// a Who-Is cannot be sent, bacnet::RegistrationError when the BBMD refuses
// or does not answer, and bacnet::RegistrationStopped when a stop came
// while registering.
std::vector<FoundDevice> findDevices(const DiscoveryOptions& options);

// findDevices, then every device found checked (checkDevice), up to
// options.concurrency at once: a device that answers none of its reads
// costs one read timeout and holds up no other, and devices heard from the
// address of a silent one are not asked.
std::vector<FoundDevice> discover(const DiscoveryOptions& options);

// Instances that answered from more than one address: a defect of the
// site, one text each ("device instance 17 answered from 2 addresses:
// A, B").
std::vector<std::string> duplicateInstances(const std::vector<FoundDevice>& devices);

// Where the Who-Is went and where from, for a message about no answer
// (a BBMD's first: "distributed by BBMD 127.0.0.1:47809, ..."):
// "broadcast to 127.255.255.255:47808 on lo, unicast to 127.0.0.1:40000 on
// lo, from 127.0.0.1 on lo" ("from any local address" without --bind).
std::string whoIsRoute(const DiscoveryOptions& options);

}  // namespace ktohost
