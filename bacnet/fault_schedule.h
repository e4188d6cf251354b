#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bacnet_simulator.h"

namespace bacnet {

// Faults from the command line on a running simulator: each is set at once
// (on its device, or on every device when it names none) and, when it has
// a duration, cleared once that has passed.
class FaultSchedule {
public:
    // The simulator's device index of a setting's device, in the tool's
    // numbering; the tool has checked that each setting's device is served.
    using DeviceIndex = std::function<std::size_t(std::uint32_t)>;

    FaultSchedule(BacnetSimulator& simulator, std::vector<PointFaultSetting> settings,
                  DeviceIndex deviceIndex);
    // Stops clearing; faults still set stay set.
    ~FaultSchedule();
    FaultSchedule(const FaultSchedule&) = delete;
    FaultSchedule& operator=(const FaultSchedule&) = delete;

private:
    void clearWhenDue(std::chrono::steady_clock::time_point start);
    void apply(const PointFaultSetting& setting, const PointFault& fault);

    BacnetSimulator& simulator_;
    const std::vector<PointFaultSetting> settings_;
    const DeviceIndex deviceIndex_;
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace bacnet
