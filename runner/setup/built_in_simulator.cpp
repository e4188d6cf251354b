/*
 * Runs one BacnetSimulator for the run devices without a peer and answers questions about them by
 * data id. The constructor gives each such device a simulator index, and the accessors and the
 * fault schedule all go through that map. Asking for a device that has a peer throws
 * std::out_of_range.
 */
#include "built_in_simulator.h"

#include <algorithm>

namespace ktohost {

std::size_t BuiltInSimulator::simulatedDevices(const std::vector<RunDevice>& devices)
{
    return static_cast<std::size_t>(std::count_if(
        devices.begin(), devices.end(), [](const RunDevice& device) { return device.peer.empty(); }));
}

BuiltInSimulator::BuiltInSimulator(const std::vector<RunDevice>& devices, std::optional<double> at,
                                   std::vector<bacnet::PointFaultSetting> faults)
{
    // The index is the map's size before the insertion, so indexes stay dense: devices 7, 8 and 9,
    // where only 8 has a peer, give 7 index 0 and 9 index 1.
    for (const RunDevice& device : devices)
        if (device.peer.empty()) indexOf_.emplace(device.dataId, indexOf_.size());
    bacnet::BacnetSimulator::Options options;
    options.bindAddress = "127.0.0.1";
    options.port = 0;
    options.addressPerDevice = true;
    options.devices = static_cast<unsigned int>(indexOf_.size());
    if (at) {
        const double moment = *at;
        options.clock = [moment] { return moment; };
    }
    simulator_ = std::make_unique<bacnet::BacnetSimulator>(options);
    // The callback holds this, so the object must stay at its address while the schedule can call
    // it.
    faults_ = std::make_unique<bacnet::FaultSchedule>(
        *simulator_, std::move(faults),
        [this](std::uint32_t dataId) { return indexOf_.at(dataId); });
}

bacnet::Endpoint BuiltInSimulator::endpointOf(unsigned int dataId) const
{
    return simulator_->endpoint(indexOf_.at(dataId));
}

bacnet::Endpoint BuiltInSimulator::clientEndpointOf(unsigned int dataId) const
{
    return *simulator_->clientEndpoint(indexOf_.at(dataId));
}

std::uint32_t BuiltInSimulator::instanceOf(unsigned int dataId) const
{
    return simulator_->device(indexOf_.at(dataId)).instance;
}

const std::string& BuiltInSimulator::nameOf(unsigned int dataId) const
{
    return simulator_->device(indexOf_.at(dataId)).name;
}

}  // namespace ktohost
