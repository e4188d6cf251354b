#pragma once

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "discovery.h"
#include "discovery_report.h"
#include "resolution.h"
#include "settings_check.h"

// What ktohost's commissioning options ask for, checked before anything is
// sent: --discover, --peer device:INSTANCE and --check-settings.
namespace ktohost {

struct DiscoverRequest {
    std::string bind;       // --bind ADDR; empty when not given
    std::string broadcast;  // --broadcast ADDR[:PORT]; empty when not given
    std::vector<std::string> peers;  // --peer HOST:PORT or device:INSTANCE
    unsigned int timeoutMs = 3000;   // --timeout MS
    std::string prefer;  // --prefer HOST:PORT[/NET:MAC]; empty when not given
    std::string bbmd;    // --bbmd HOST:PORT; empty when not given
    unsigned int bbmdTimeToLive = 60;  // --bbmd-ttl SECONDS
    std::string range;   // --range LOW-HIGH; empty when not given
    std::vector<std::string> expectUnits;  // --expect-units INSTANCE=UNITS
    std::string emitSite;      // --emit-site FILE; empty when not given
    std::string siteSettings;  // --site-settings FILE, or the default settings
};

// An option value that is not what it should be; the text names the option.
class CommissioningUsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The Who-Is targets: each --peer HOST:PORT by unicast; a BBMD to register
// with and distribute it (--bbmd); a broadcast to --broadcast (port 47808
// unless given), or, when none of these is given, to the broadcast address
// of the --bind interface on port 47808. A --peer device:INSTANCE limits
// the Who-Is to that instance, as --range does to its range; --prefer goes
// only with one. The units expected of each point: the probe's, as
// --expect-units changes them. Throws CommissioningUsageError.
DiscoveryOptions discoveryOptions(const DiscoverRequest& request);

// True for "device:INSTANCE".
bool namesDeviceInstance(const std::string& peer);
// Why a "device:INSTANCE" names no device instance, or empty when it does.
std::string deviceInstanceProblem(const std::string& peer);

// HOST:PORT or HOST:PORT/NET:MAC as given, or the address of device:INSTANCE resolved
// (resolveDevice) by a Who-Is sent as discoveryOptions says, taking
// --prefer. Throws CommissioningUsageError for a bad value,
// std::runtime_error when no device or more than one answers, and
// ResolutionStopped as soon as stopRequested (when given) returns true.
bacnet::DeviceAddress resolvePeer(const std::string& peer, const DiscoverRequest& request,
                             const std::function<bool()>& stopRequested = {});

// ktohost --discover: Who-Is as the request says, or, when it names no
// target at all, to the built-in simulator started on a free loopback port;
// then the discovery in the format on out, and with --emit-site the site
// file of the probes found. With JSON or CSV, out holds nothing else: the
// simulator's line, the progress lines and "no device answered" go to err
// (progress lines go there in every format). The exit status: 0 when a
// device has all four points present, 1 otherwise. Throws
// CommissioningUsageError before sending.
int runDiscovery(const DiscoverRequest& request, unsigned int apduTimeoutMs,
                 DiscoveryFormat format, std::ostream& out, std::ostream& err);

// ktohost --read-bdt and --read-fdt: the BBMD's table on out; 0, or throws
// std::runtime_error naming the BBMD when it refuses or does not answer
// within 3 s.
int runReadBdt(const std::string& bbmd, std::ostream& out);
int runReadFdt(const std::string& bbmd, std::ostream& out);

// Prints the check on out; or, when the file cannot be checked (it cannot be
// read, is a folder, is empty or is not JSON), "ktohost: --check-settings
// FILE: REASON" on err. The check's exit status.
int runSettingsCheck(const std::string& file, const SettingsCheckOptions& options,
                     std::ostream& out, std::ostream& err);

}  // namespace ktohost
