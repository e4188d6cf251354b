#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "discovery.h"

// Resolving a device instance to the address it answers from. An I-Am says
// nothing about who sent it, so the resolution takes an address only when
// exactly one answered for the instance (heard directly, forwarded by a
// BBMD, or both: one address), or when the one that the user named with
// --prefer is among those that answered.
namespace ktohost {

// How long after the first I-Am the resolution still listens for others.
constexpr std::chrono::milliseconds kResolutionSettle{500};

// A stop was asked for while the resolution was waiting.
class ResolutionStopped : public std::runtime_error {
public:
    ResolutionStopped() : std::runtime_error("stopped while waiting for I-Am") {}
};

// The address of the device with that instance, found by a Who-Is limited
// to it: collects I-Am answers until kResolutionSettle after the first one,
// or until options.timeout when none comes. Throws std::runtime_error saying
// where it asked when no device answered, and naming every address that
// answered when more than one did and prefer is not among them (or when
// prefer is given and did not answer); ResolutionStopped when
// options.stopRequested said so first.
bacnet::DeviceAddress resolveDevice(std::uint32_t instance, DiscoveryOptions options,
                                    const std::optional<bacnet::DeviceAddress>& prefer = std::nullopt);

}  // namespace ktohost
