/*
 * Prepares a run from its options and device list, up to the lines that announce it. readSettings
 * and resolvePeers build maps keyed by file name and by peer text, so devices that share one also
 * share the work. deviceAddresses flattens the peer map into a list in device order, and
 * describeRun relies on that order by reading both lists with one index. Where a device has no
 * peer, the simulator pointer is dereferenced, so it must not be null then.
 */
#include "run_setup.h"

#include <set>

#include "commissioning/commissioning.h"
#include "desk_host/host_lines.h"
#include "setup/settings_file.h"
#include "command_line/usage_error.h"

namespace ktohost {

namespace {

// Three devices from data id 5 give "3 device(s), data id 5..7"; a single device gets no range.
std::string deviceRange(const RunnerOptions& options)
{
    return std::to_string(options.devices) + " device(s), data id " +
           std::to_string(options.firstDataId) +
           (options.devices > 1
                ? ".." + std::to_string(options.firstDataId + options.devices - 1)
                : std::string());
}

}  // namespace

std::string peerLookupProblem(const std::vector<RunDevice>& devices,
                              const DiscoverRequest& request, bool fromSite)
{
    // Only neighbouring repeats are dropped, which is enough when every device carries the same
    // --peer. In a site file a peer that comes back after a different one is merely checked twice.
    std::vector<std::string> lookedFor;
    for (const RunDevice& device : devices)
        if (namesDeviceInstance(device.peer) &&
            (lookedFor.empty() || lookedFor.back() != device.peer))
            lookedFor.push_back(device.peer);
    // Tested ahead of --bind and --broadcast, so when several of them lack a peer to look for, the
    // message is about --bbmd.
    if (!request.bbmd.empty() && lookedFor.empty())
        return fromSite ? "--bbmd goes with --discover or a site device whose peer is "
                          "device:INSTANCE"
                        : "--bbmd goes with --discover or --peer device:INSTANCE";
    const bool asks = !request.bind.empty() || !request.broadcast.empty();
    if (asks && lookedFor.empty())
        return fromSite ? "--bind and --broadcast go with --discover or a site device whose peer "
                          "is device:INSTANCE"
                        : "--bind and --broadcast go with --discover or --peer device:INSTANCE";
    // Each peer is tried alone, in a copy of the request whose peers are replaced by that one. The
    // options built are thrown away: the call matters only for the error it may throw, whose text
    // becomes the answer. The first peer with a problem ends the search.
    for (const std::string& peer : lookedFor) {
        DiscoverRequest lookup = request;
        lookup.peers = {peer};
        try {
            discoveryOptions(lookup);
        } catch (const CommissioningUsageError& error) {
            return error.what();
        }
    }
    return std::string();
}

std::vector<GuardedFile> siteInputs(const RunnerOptions& options,
                                    const std::vector<RunDevice>& devices)
{
    std::vector<GuardedFile> files = historyFiles(options.history);
    files.push_back({"--site " + options.site, options.site});
    // A file shared by several devices is listed once, under the name of the first device that
    // uses it.
    std::set<std::string> settings;
    for (const RunDevice& device : devices)
        if (settings.insert(device.settingsFile).second)
            files.push_back({"the settings of " + deviceName(device), device.settingsFile});
    files.push_back({"--plugin " + options.plugin, options.plugin});
    return files;
}

std::map<std::string, Json::Value> readSettings(const std::vector<RunDevice>& devices,
                                                const RunnerOptions& options)
{
    std::map<std::string, Json::Value> settings;
    for (const RunDevice& device : devices) {
        if (settings.count(device.settingsFile)) continue;
        try {
            settings[device.settingsFile] =
                options.site.empty()
                    ? readSettingsObject(device.settingsFile)
                    : readSettingsObject(device.settingsFile, "--site " + options.site + ": " +
                                                                  deviceName(device) +
                                                                  ": settings " +
                                                                  device.settingsFile);
        } catch (const std::runtime_error& error) {
            // Turned into a UsageError so that the caller meets a bad settings file as it meets a
            // bad command line; the text already names its source.
            throw UsageError(error.what());
        }
    }
    return settings;
}

std::map<std::string, std::string> resolvePeers(const std::vector<RunDevice>& devices,
                                                const DiscoverRequest& request,
                                                const std::function<bool()>& stopRequested,
                                                bool quiet, std::string& resolving)
{
    std::map<std::string, std::string> resolved;
    for (const RunDevice& device : devices) {
        if (device.peer.empty() || resolved.count(device.peer)) continue;
        // Set before the lookup, because the lookup may end in an exception and the caller then
        // still learns from this which peer was being looked for.
        resolving = device.peer;
        const std::string address = resolvePeer(device.peer, request, stopRequested).text();
        // An address given as HOST:PORT tells the user nothing new, so only a looked-up instance
        // is announced.
        if (namesDeviceInstance(device.peer) && !quiet) hostLine(device.peer + " is " + address);
        resolved.emplace(device.peer, address);
    }
    return resolved;
}

std::vector<std::string> deviceAddresses(const std::vector<RunDevice>& devices,
                                         const std::map<std::string, std::string>& resolved,
                                         const BuiltInSimulator* simulator)
{
    std::vector<std::string> addresses;
    addresses.reserve(devices.size());
    // Expects the map that resolvePeers made from these same devices; at() throws
    // std::out_of_range for a peer that is not in it.
    for (const RunDevice& device : devices)
        addresses.push_back(device.peer.empty() ? simulator->endpointOf(device.dataId).text()
                                                : resolved.at(device.peer));
    return addresses;
}

void describeRun(const RunnerOptions& options, const std::vector<RunDevice>& devices,
                 const std::vector<std::string>& addresses,
                 const BuiltInSimulator* simulator)
{
    if (simulator) {
        if (simulator->deviceCount() == 1)
            hostLine("built-in BACnet/IP simulator serving on " + simulator->endpoint().text());
        else
            hostLine("built-in BACnet/IP simulator serving " +
                     std::to_string(simulator->deviceCount()) + " devices from " +
                     simulator->endpoint().text() + " up, one loopback address each");
    }
    const std::string timeout =
        "over bacnet/ip, APDU timeout " + std::to_string(options.apduTimeoutMs) + " ms";
    if (options.site.empty()) {
        hostLine("history " + options.history + ", settings " + options.settings);
        // Without a site file, all devices share one --peer unless they are simulated, so the
        // first address speaks for all of them. The list must not be empty here.
        if (addresses.size() == 1 || !simulator) {
            hostLine(deviceRange(options) + ", reading " + addresses.front() + " " + timeout);
            return;
        }
        hostLine(deviceRange(options) + ", each reading its own simulated device " + timeout);
    } else {
        hostLine("history " + options.history + ", site " + options.site);
        hostLine(std::to_string(devices.size()) + " device(s), each reading its own peer " + timeout);
    }
    // Reached by site runs and by several simulated devices, where the addresses can differ. The
    // settings file is added only for a site, since otherwise one file serves all and was named
    // above.
    for (std::size_t index = 0; index < devices.size(); ++index) {
        const RunDevice& device = devices[index];
        std::string line = deviceName(device) + " reads " + addresses[index];
        if (device.peer.empty())
            line += " (simulated device " + std::to_string(simulator->instanceOf(device.dataId)) + ")";
        if (!options.site.empty()) line += ", settings " + device.settingsFile;
        hostLine(line);
    }
}

}  // namespace ktohost
