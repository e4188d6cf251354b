#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "setup/built_in_simulator.h"
#include "commissioning/commissioning.h"
#include "desk_host/events_file.h"
#include "setup/run_devices.h"
#include "command_line/runner_options.h"

// The steps of a run between its command line and its devices' start:
// what its peers need, the settings each device gets, the address each
// device reads, and the host lines that say so.
namespace ktohost {

// Why --bind and --broadcast do not go with the run's peers, or a
// device:INSTANCE cannot be looked for as they say; empty when all is well.
std::string peerLookupProblem(const std::vector<RunDevice>& devices,
                              const DiscoverRequest& request, bool fromSite);

// The inputs of a site run that --events must not write over: the history
// and its companions, the site file, each settings file, the plug-in.
std::vector<GuardedFile> siteInputs(const RunnerOptions& options,
                                    const std::vector<RunDevice>& devices);

// The settings object of each settings file the devices name, each read
// once. Throws UsageError naming --settings, or the site file and the
// device.
std::map<std::string, Json::Value> readSettings(const std::vector<RunDevice>& devices,
                                                const RunnerOptions& options);

// The address each peer the devices name stands for: HOST:PORT as given,
// device:INSTANCE as a Who-Is finds it (each looked for once, said in a
// host line unless quiet). Throws ResolutionStopped as soon as
// stopRequested returns true, with resolving naming the peer looked for.
std::map<std::string, std::string> resolvePeers(const std::vector<RunDevice>& devices,
                                                const DiscoverRequest& request,
                                                const std::function<bool()>& stopRequested,
                                                bool quiet, std::string& resolving);

// The address each device reads: that of its peer, or of its device of the
// built-in simulator.
std::vector<std::string> deviceAddresses(const std::vector<RunDevice>& devices,
                                         const std::map<std::string, std::string>& resolved,
                                         const BuiltInSimulator* simulator);

// What the run reads, before it starts: the simulator, the history, and
// the devices (one line for devices that share one peer and settings, one
// per device otherwise).
void describeRun(const RunnerOptions& options, const std::vector<RunDevice>& devices,
                 const std::vector<std::string>& addresses, const BuiltInSimulator* simulator);

}  // namespace ktohost
