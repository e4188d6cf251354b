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
// that names no peer, each at a loopback address of its own from
// 127.0.0.1 up, all on one free port served by one socket, device
// instances counting up from 3000000 in the order of the devices; the
// --sim-fault faults set on the device of their data id, or on all. A
// second run on the machine gets another port, so the two never meet.
class BuiltInSimulator {
public:
    // Throws std::system_error when the port cannot be bound.
    BuiltInSimulator(const std::vector<RunDevice>& devices, std::optional<double> at,
                     std::vector<bacnet::PointFaultSetting> faults);

    // How many run devices name no peer.
    static std::size_t simulatedDevices(const std::vector<RunDevice>& devices);

    std::size_t deviceCount() const { return simulator_->deviceCount(); }
    // What the device with that data id reads; it must name no peer.
    bacnet::Endpoint endpointOf(unsigned int dataId) const;
    // Where the client socket of that device binds: the simulator's port
    // on an address of its own, so that it takes no port.
    bacnet::Endpoint clientEndpointOf(unsigned int dataId) const;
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
