#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/fault_schedule.h"
#include "setup/run_devices.h"

namespace ktohost {

// The built-in simulator of a run: one simulated device for each run device
// that names no peer, each on a free loopback port of its own, device
// instances counting up from 3000000 in the order of the devices; the
// --sim-fault faults set on the device of their data id, or on all.
class BuiltInSimulator {
public:
    // Throws std::system_error when the ports cannot be bound.
    BuiltInSimulator(const std::vector<RunDevice>& devices, std::optional<double> at,
                     std::vector<bacnet::PointFaultSetting> faults);

    // How many run devices name no peer.
    static std::size_t simulatedDevices(const std::vector<RunDevice>& devices);

    std::size_t deviceCount() const { return simulator_->deviceCount(); }
    // What the device with that data id reads; it must name no peer.
    bacnet::Endpoint endpointOf(unsigned int dataId) const;
    std::uint32_t instanceOf(unsigned int dataId) const;
    // Its device object's object-name.
    const std::string& nameOf(unsigned int dataId) const;
    bacnet::Endpoint endpoint() const { return simulator_->endpoint(); }

private:
    std::map<unsigned int, std::size_t> indexOf_;
    std::unique_ptr<bacnet::BacnetSimulator> simulator_;
    std::unique_ptr<bacnet::FaultSchedule> faults_;
};

}  // namespace ktohost
