/*
 * Builds the list of devices a run consists of, from a site file or from the command line, and
 * checks the simulator options against it. An empty peer marks a device that the built-in
 * simulator serves. runDevices comes first, since simulatorOptionProblem needs its list.
 */
#include "run_devices.h"

#include <algorithm>
#include <map>

#include "setup/site_file.h"

namespace ktohost {

std::vector<RunDevice> runDevices(const RunnerOptions& options)
{
    std::vector<RunDevice> devices;
    // A site file decides the whole list; peer, count, first data id and settings from the options
    // are then not used.
    if (!options.site.empty()) {
        for (const SiteDevice& entry : readSiteFile(options.site).devices)
            devices.push_back({entry.dataId, entry.peer, entry.settings, entry.label});
        return devices;
    }
    const std::string peer = options.peers.empty() ? std::string() : options.peers.front();
    devices.reserve(options.devices);
    // The ids count up: first id 5 with 3 devices gives 5, 6 and 7, all sharing one peer and one
    // settings file.
    for (unsigned int index = 0; index < options.devices; ++index)
        devices.push_back({options.firstDataId + index, peer, options.settings, std::string()});
    return devices;
}

// Returns the text of the first problem found, or an empty string when the options fit the
// devices.
std::string simulatorOptionProblem(const std::vector<RunDevice>& devices,
                                   const RunnerOptions& options)
{
    if (!options.simulatorAt && options.simulatorFaults.empty()) return std::string();
    const bool anySimulated = std::any_of(devices.begin(), devices.end(),
                                          [](const RunDevice& device) { return device.peer.empty(); });
    // When both options are given, the message names --sim-fault.
    const char* option = options.simulatorFaults.empty() ? "--sim-at" : "--sim-fault";
    if (!anySimulated)
        return std::string(option) +
               ": every device reads a peer; the built-in simulator serves only the devices "
               "of a site file that name none";
    std::map<unsigned int, const RunDevice*> byDataId;
    for (const RunDevice& device : devices) byDataId.emplace(device.dataId, &device);
    for (const auto& fault : options.simulatorFaults) {
        // A fault without a data id names no device that could be missing or have a peer.
        if (!fault.device) continue;
        const std::string named = "--sim-fault " + std::to_string(*fault.device) + ":" +
                                  std::to_string(fault.instance) + ": ";
        const auto it = byDataId.find(*fault.device);
        if (it == byDataId.end())
            return named + "the run has no device with data id " + std::to_string(*fault.device);
        if (!it->second->peer.empty())
            return named + deviceName(*it->second) + " reads " + it->second->peer +
                   ", not the built-in simulator";
    }
    return std::string();
}

std::string deviceName(const RunDevice& device)
{
    std::string name = "device " + std::to_string(device.dataId);
    if (!device.label.empty()) name += " \"" + device.label + "\"";
    return name;
}

}  // namespace ktohost
