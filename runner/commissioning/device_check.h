#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "bacnet/udp_socket.h"
#include "discovery.h"

// The reads of one found device, one after another on one socket.
namespace ktohost {

struct DeviceCheckOptions {
    std::chrono::milliseconds readTimeout{1000};
    std::map<std::uint32_t, std::uint32_t> expectedUnits;
    // Told before each read what it asks ("analog-input 3000368 status-flags").
    std::function<void(const std::string& what)> asking;
    // Addresses that left a device's first read unanswered, shared by the
    // checks of one discovery: a device heard from one of them is not
    // asked (many forged I-Ams from one address cost one timeout, not one
    // each). Empty: every device is asked.
    std::function<bool(const std::string& address)> isSilent;
    std::function<void(const std::string& address)> markSilent;
};

// The object-name of the device object; of each of the four analog inputs
// present-value and, when it has one, status-flags, out-of-service,
// reliability, object-name and units, then its verdict; when a point is
// missing, the device's object-list by index and the object-name of the
// analog inputs it names (up to kMostNamedInputs). A device that leaves its
// first read unanswered is asked nothing more (silent), nor is one at an
// address known to be silent: its points say so. An answer later on costs
// each unanswered read its timeout.
void checkDevice(FoundDevice& device, bacnet::UdpSocket& socket, const DeviceCheckOptions& options);

// At most this many object-list entries are read, and this many analog
// inputs named.
constexpr std::uint32_t kMostListedObjects = 1000;
constexpr std::size_t kMostNamedInputs = 16;

}  // namespace ktohost
