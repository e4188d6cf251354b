#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bacnet_simulator.h"

namespace bacnet {

// Faults from the command line on a running simulator: each is set at once
// and, when it has a duration, cleared once that has passed.
class FaultSchedule {
public:
    FaultSchedule(BacnetSimulator& simulator, std::vector<PointFaultSetting> settings);
    // Stops clearing; faults still set stay set.
    ~FaultSchedule();
    FaultSchedule(const FaultSchedule&) = delete;
    FaultSchedule& operator=(const FaultSchedule&) = delete;

private:
    void clearWhenDue(std::chrono::steady_clock::time_point start);

    BacnetSimulator& simulator_;
    const std::vector<PointFaultSetting> settings_;
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace bacnet
