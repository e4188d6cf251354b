/*
 * Turns the text of the commissioning options into checked discovery settings and runs what they
 * ask for. discoveryOptions is the centre: it decides where the Who-Is goes, which instances it
 * covers and which units are expected, and both resolvePeer and runDiscovery build on it before
 * they send. The helpers above it parse one option value each and put the option's name into the
 * error. A bad value leaves as CommissioningUsageError, while failures on the network stay
 * std::runtime_error, so a caller can tell the two apart.
 */
#include "commissioning.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/bbmd_tables.h"
#include "bacnet/engineering_units.h"
#include "bacnet/interface_broadcast.h"
#include "bacnet/probe_points.h"
#include "bacnet/protocol.h"
#include "desk_host/host_lines.h"
#include "site_emission.h"

namespace ktohost {

namespace {

constexpr char kDevicePrefix[] = "device:";
constexpr std::chrono::milliseconds kTableWait{3000};

bacnet::DeviceAddress addressOption(const std::string& option, const std::string& text)
{
    try {
        return bacnet::parseDeviceAddress(text);
    } catch (const std::invalid_argument& error) {
        throw CommissioningUsageError(option + " " + text + ": " + error.what());
    }
}

// With portOptional, a text without a colon is read as a host alone and given the default port; a
// text with a colon must parse as a whole endpoint.
bacnet::Endpoint endpointOption(const std::string& option, const std::string& text,
                                bool portOptional)
{
    try {
        if (portOptional && text.find(':') == std::string::npos) {
            bacnet::Endpoint endpoint = bacnet::parseHost(text);
            endpoint.port = bacnet::kDefaultPort;
            return endpoint;
        }
        return bacnet::parseEndpoint(text);
    } catch (const std::invalid_argument& error) {
        throw CommissioningUsageError(option + " " + text + ": " + error.what());
    }
}

// The instance of "device:INSTANCE", or above kMaxInstance when it names none.
unsigned long instanceOf(const std::string& peer)
{
    // The array's size counts its terminating null, hence the - 1: seven characters are cut, and
    // "device:12" leaves "12". The caller must have made sure of the prefix, since substr throws
    // std::out_of_range on a text shorter than that.
    const std::string digits = peer.substr(sizeof kDevicePrefix - 1);
    // Seven digits are enough for 4194303 and keep std::stoul from overflowing. A value such as
    // 9999999 still passes here; the callers' comparison with kMaxInstance refuses it.
    const bool numeric = !digits.empty() && digits.size() <= 7 &&
                         digits.find_first_not_of("0123456789") == std::string::npos;
    return numeric ? std::stoul(digits) : bacnet::kMaxInstance + 1UL;
}

std::uint32_t deviceInstance(const std::string& peer)
{
    if (const std::string problem = deviceInstanceProblem(peer); !problem.empty())
        throw CommissioningUsageError("--peer " + problem);
    return static_cast<std::uint32_t>(instanceOf(peer));
}

// "LOW-HIGH", both 0..4194303, LOW not above HIGH.
bacnet::InstanceRange rangeOption(const std::string& text)
{
    const auto dash = text.find('-');
    // Takes one side of the range. A second dash ends up in the HIGH part and fails the digit
    // test, so "1-2-3" is refused.
    const auto number = [&](const std::string& digits) {
        if (digits.empty() || digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(digits) > bacnet::kMaxInstance)
            throw CommissioningUsageError("--range " + text + ": LOW-HIGH, each in 0.." +
                                          std::to_string(bacnet::kMaxInstance));
        return static_cast<std::uint32_t>(std::stoul(digits));
    };
    // An empty text fails in number, so a missing dash gives the same message as a bad number, and
    // dash is a real position from here on.
    if (dash == std::string::npos) number("");
    const bacnet::InstanceRange range{number(text.substr(0, dash)), number(text.substr(dash + 1))};
    if (range.low > range.high)
        throw CommissioningUsageError("--range " + text + ": LOW is above HIGH");
    return range;
}

// INSTANCE=UNITS: a point of the probe, and a units name, a number, or
// "any" for no expectation.
void applyExpectedUnits(const std::string& text, std::map<std::uint32_t, std::uint32_t>& expected)
{
    const auto equals = text.find('=');
    const std::string instance = text.substr(0, equals);
    // The instance is compared as text, so one written with a leading zero matches no point.
    // Without an equals sign the whole text is compared, and the test below refuses it in either
    // case.
    const auto point = std::find_if(std::begin(bacnet::kProbePoints), std::end(bacnet::kProbePoints),
                                    [&](const bacnet::ProbePoint& p) { return std::to_string(p.instance) == instance; });
    if (equals == std::string::npos || point == std::end(bacnet::kProbePoints))
        throw CommissioningUsageError("--expect-units " + text +
                                      ": INSTANCE=UNITS, INSTANCE one of 3000367..3000370");
    const std::string units = text.substr(equals + 1);
    if (units == "any") {
        // The map already holds the probe's own units, so dropping the expectation means removing
        // the entry.
        expected.erase(point->instance);
        return;
    }
    // A name is tried first, then a number. Five digits at most keep std::stoul in range, and the
    // comparison with 0xFFFF then refuses a value such as 70000.
    std::optional<std::uint32_t> value = bacnet::engineeringUnitsNamed(units);
    if (!value && !units.empty() && units.size() <= 5 &&
        units.find_first_not_of("0123456789") == std::string::npos && std::stoul(units) <= 0xFFFF)
        value = static_cast<std::uint32_t>(std::stoul(units));
    if (!value)
        throw CommissioningUsageError("--expect-units " + text +
                                      ": UNITS must be a BACnet units name (degrees-celsius), a "
                                      "number 0..65535 or any");
    expected[point->instance] = *value;
}

}  // namespace

// Call this only for a peer that namesDeviceInstance accepts, because instanceOf cuts the prefix
// off without looking at it.
std::string deviceInstanceProblem(const std::string& peer)
{
    if (instanceOf(peer) <= bacnet::kMaxInstance) return std::string();
    return peer + ": the device instance must be in 0.." + std::to_string(bacnet::kMaxInstance);
}

bool namesDeviceInstance(const std::string& peer)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    return peer.rfind(kDevicePrefix, 0) == 0;
}

// The order of the steps matters: the peers are read first, because they settle whether a device
// instance is asked for, and the choice of broadcast, --range and --prefer all depend on that.
DiscoveryOptions discoveryOptions(const DiscoverRequest& request)
{
    DiscoveryOptions options;
    options.timeout = std::chrono::milliseconds(request.timeoutMs);
    options.bind = bacnet::Endpoint{0, 0};
    if (!request.bind.empty()) {
        try {
            options.bind = bacnet::parseHost(request.bind);
        } catch (const std::invalid_argument& error) {
            throw CommissioningUsageError("--bind " + request.bind + ": " + error.what());
        }
    }
    bool askedForADevice = false;
    for (const std::string& peer : request.peers) {
        if (namesDeviceInstance(peer)) {
            const std::uint32_t instance = deviceInstance(peer);
            // Naming the same instance twice is accepted; device:5 followed by device:6 is
            // refused, since the range can hold only one of them.
            if (options.range && !(options.range->low == instance))
                throw CommissioningUsageError("--peer " + peer +
                                              ": only one device:INSTANCE at a time");
            // A range of one instance. Its low end also serves as the instance itself, in the
            // message below and in resolvePeer.
            options.range = bacnet::InstanceRange{instance, instance};
            askedForADevice = true;
        } else {
            const bacnet::DeviceAddress address = addressOption("--peer", peer);
            if (address.routed())
                throw CommissioningUsageError(
                    "--peer " + peer + ": a Who-Is goes to a router's HOST:PORT, which asks its "
                    "networks; the routed address is for a run");
            // Only HOST:PORT peers get here, so options.peers stays empty when every peer is a
            // device:INSTANCE.
            options.peers.push_back(address.ip);
        }
    }
    if (!request.bbmd.empty())
        options.foreign = DiscoveryOptions::ForeignRegistration{
            endpointOption("--bbmd", request.bbmd, false),
            std::chrono::seconds(request.bbmdTimeToLive)};
    // An explicit --broadcast is added whatever other targets there are. The interface's own
    // broadcast is used only without a BBMD, and then only if there is no unicast peer or a device
    // instance is asked for: --bind with one HOST:PORT sends no broadcast, --bind with device:12
    // does.
    if (!request.broadcast.empty()) {
        options.broadcastTo.push_back(endpointOption("--broadcast", request.broadcast, true));
    } else if (!options.foreign && (options.peers.empty() || askedForADevice)) {
        if (request.bind.empty() && askedForADevice)
            throw CommissioningUsageError(
                "--peer device:" + std::to_string(options.range->low) +
                ": its Who-Is needs --bind ADDR (broadcast on its interface), --broadcast "
                "ADDR[:PORT] or --bbmd HOST:PORT");
        // Reached only when no peer of either kind was given, as the case of a device:INSTANCE has
        // thrown above.
        if (request.bind.empty())
            throw CommissioningUsageError(
                "Who-Is needs somewhere to go: --bind ADDR (broadcast on its interface), "
                "--broadcast ADDR[:PORT], --bbmd HOST:PORT or --peer HOST:PORT");
        const auto broadcast = bacnet::interfaceBroadcastAddress(options.bind.address);
        if (!broadcast)
            throw CommissioningUsageError("--bind " + request.bind +
                                          ": no interface has this address");
        options.broadcastTo.push_back({*broadcast, bacnet::kDefaultPort});
    }
    // Refused beside a device:INSTANCE because the assignment below would overwrite that
    // instance's range.
    if (!request.range.empty()) {
        if (askedForADevice)
            throw CommissioningUsageError("--range " + request.range +
                                          ": goes not with --peer device:INSTANCE");
        options.range = rangeOption(request.range);
    }
    // The probe's units go in first so that --expect-units can replace or remove them. The options
    // are applied in the order given, so the last one for a point wins.
    for (const bacnet::ProbePoint& point : bacnet::kProbePoints)
        options.expectedUnits[point.instance] = point.units;
    for (const std::string& units : request.expectUnits) applyExpectedUnits(units, options.expectedUnits);
    if (!request.prefer.empty()) {
        if (!askedForADevice)
            throw CommissioningUsageError("--prefer " + request.prefer +
                                          ": goes with --peer device:INSTANCE");
        // Called only for the exception it throws on a bad value; resolvePeer parses the text
        // again to use it.
        addressOption("--prefer", request.prefer);
    }
    return options;
}

bacnet::DeviceAddress resolvePeer(const std::string& peer, const DiscoverRequest& request,
                                  const std::function<bool()>& stopRequested)
{
    if (!namesDeviceInstance(peer)) return addressOption("--peer", peer);
    DiscoverRequest lookup = request;
    // Each peer is looked up alone. With the whole list, two different device:INSTANCE peers would
    // be refused and the HOST:PORT ones would be asked as well.
    lookup.peers = {peer};
    DiscoveryOptions options = discoveryOptions(lookup);
    options.stopRequested = stopRequested;
    std::optional<bacnet::DeviceAddress> prefer;
    if (!request.prefer.empty()) prefer = addressOption("--prefer", request.prefer);
    try {
        // The range is set here, because discoveryOptions fills it for a device:INSTANCE peer or
        // throws.
        return resolveDevice(options.range->low, options, prefer);
    } catch (const ResolutionStopped&) {
        // Caught ahead of the general handler so that a stop reaches the caller with its own type;
        // the handler below turns what it catches into a plain std::runtime_error.
        throw;
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("--peer " + peer + ": " + error.what());
    }
}

int runDiscovery(const DiscoverRequest& request, unsigned int apduTimeoutMs,
                 DiscoveryFormat format, std::ostream& out, std::ostream& err)
{
    // Checked before anything is sent, so that a site file that cannot be written as asked does
    // not cost a whole discovery first.
    if (!request.emitSite.empty()) {
        if (const std::string problem = siteEmissionProblem(request.emitSite, request.siteSettings);
            !problem.empty())
            throw CommissioningUsageError("--emit-site " + request.emitSite + ": " + problem);
    }
    // Declared at function level because the simulator must stay alive until discover has
    // returned.
    std::unique_ptr<bacnet::BacnetSimulator> simulator;
    // A copy, so that the simulator's addresses can stand in for the missing targets while the
    // other options, such as the timeout and --range, still apply.
    DiscoverRequest asked = request;
    if (request.bind.empty() && request.broadcast.empty() && request.peers.empty() &&
        request.bbmd.empty()) {
        simulator = std::make_unique<bacnet::BacnetSimulator>();
        asked.bind = "127.0.0.1";
        asked.broadcast = simulator->broadcastEndpoint()->text();
        const std::string line = "built-in BACnet/IP simulator serving on " +
                                 simulator->endpoint().text() + ", Who-Is to " + asked.broadcast;
        if (format == DiscoveryFormat::Table)
            hostLine(line);
        else
            err << "host: " << line << std::endl;
    }
    DiscoveryOptions options = discoveryOptions(asked);
    // This limits the reads, while the timeout taken from the request limits the collecting of
    // answers to the Who-Is.
    options.readTimeout = std::chrono::milliseconds(apduTimeoutMs);
    options.progress = [&err](const std::string& line) { err << line << std::endl; };
    const auto devices = discover(options);
    if (format != DiscoveryFormat::Table && devices.empty())
        err << "ktohost: " << noDeviceAnswered(options) << std::endl;
    // Comes before the report, so an exception from here leaves the report unprinted.
    if (!request.emitSite.empty()) emitSite(request.emitSite, request.siteSettings, devices, err);
    switch (format) {
    case DiscoveryFormat::Table: out << discoveryTable(devices, options); break;
    case DiscoveryFormat::Json: out << discoveryJson(devices, options); break;
    case DiscoveryFormat::Csv: out << discoveryCsv(devices); break;
    }
    out << std::flush;
    // One complete device is enough: 0 when one of three has all its points, and 1 when the list
    // is empty.
    return std::any_of(devices.begin(), devices.end(),
                       [](const FoundDevice& device) { return device.hasAllPoints(); })
               ? 0
               : 1;
}

// A malformed address throws before the BBMD is asked. The table is read and formatted before
// anything is written, so a failed read leaves out untouched.
int runReadBdt(const std::string& bbmd, std::ostream& out)
{
    const bacnet::Endpoint at = endpointOption("--read-bdt", bbmd, false);
    out << bacnet::bdtText(at, bacnet::readBroadcastDistributionTable(at, kTableWait)) << std::flush;
    return 0;
}

int runReadFdt(const std::string& bbmd, std::ostream& out)
{
    const bacnet::Endpoint at = endpointOption("--read-fdt", bbmd, false);
    out << bacnet::fdtText(at, bacnet::readForeignDeviceTable(at, kTableWait)) << std::flush;
    return 0;
}

// The reason for a failed check goes to err and the findings go to out, while the exit status
// comes from the check itself in both cases.
int runSettingsCheck(const std::string& file, const SettingsCheckOptions& options,
                     std::ostream& out, std::ostream& err)
{
    const SettingsCheck check = checkSettingsFile(file, options);
    if (!check.failure.empty())
        err << "ktohost: --check-settings " << file << ": " << check.failure << std::endl;
    else
        out << check.text() << std::flush;
    return check.exitStatus();
}

}  // namespace ktohost
