#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "discovery.h"
#include "settings_check.h"

// What ktohost's commissioning options ask for, checked before anything is
// sent: --discover, --peer device:INSTANCE and --check-settings.
namespace ktohost {

struct DiscoverRequest {
    std::string bind;       // --bind ADDR; empty when not given
    std::string broadcast;  // --broadcast ADDR[:PORT]; empty when not given
    std::vector<std::string> peers;  // --peer HOST:PORT or device:INSTANCE
    unsigned int timeoutMs = 3000;   // --timeout MS
};

// An option value that is not what it should be; the text names the option.
class CommissioningUsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The Who-Is targets: each --peer HOST:PORT by unicast; a broadcast to
// --broadcast (port 47808 unless given), or, when neither is given, to the
// broadcast address of the --bind interface on port 47808. A --peer
// device:INSTANCE limits the Who-Is to that instance. Throws
// CommissioningUsageError.
DiscoveryOptions discoveryOptions(const DiscoverRequest& request);

// True for "device:INSTANCE".
bool namesDeviceInstance(const std::string& peer);
// Why a "device:INSTANCE" names no device instance, or empty when it does.
std::string deviceInstanceProblem(const std::string& peer);

// HOST:PORT as given, or the address of device:INSTANCE found by a Who-Is
// sent as discoveryOptions says. Throws CommissioningUsageError for a bad
// value and std::runtime_error when no device answers.
bacnet::Endpoint resolvePeer(const std::string& peer, const DiscoverRequest& request);

// ktohost --discover: Who-Is as the request says, or, when it names no
// target at all, to the built-in simulator started on a free loopback port;
// then the discovery table on out. The exit status: 0 when a device has all
// four points, 1 otherwise. Throws CommissioningUsageError before sending.
int runDiscovery(const DiscoverRequest& request, unsigned int apduTimeoutMs, std::ostream& out);

// Prints the check on out, or on err why the file cannot be read; the
// check's exit status.
int runSettingsCheck(const std::string& file, const SettingsCheckOptions& options,
                     std::ostream& out, std::ostream& err);

}  // namespace ktohost
