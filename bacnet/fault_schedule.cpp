/*
 * Applies every configured fault in the constructor and clears the timed ones from a background
 * thread, which is started only when some setting has a duration. That thread sleeps on a
 * condition variable until the next end, so the destructor can wake it early and join it.
 */
#include "fault_schedule.h"

#include <algorithm>

namespace bacnet {

FaultSchedule::FaultSchedule(BacnetSimulator& simulator, std::vector<PointFaultSetting> settings,
                             DeviceIndex deviceIndex)
    : simulator_(simulator), settings_(std::move(settings)), deviceIndex_(std::move(deviceIndex))
{
    for (const auto& setting : settings_) apply(setting, setting.fault);
    const bool anyEnds = std::any_of(settings_.begin(), settings_.end(),
                                     [](const PointFaultSetting& setting) { return setting.lasts; });
    if (anyEnds)
        thread_ = std::thread(&FaultSchedule::clearWhenDue, this, std::chrono::steady_clock::now());
}

FaultSchedule::~FaultSchedule()
{
    {
        // Set under the mutex so that the change cannot fall between the thread's test of stop_
        // and its going to sleep, which would lose the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopping_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FaultSchedule::clearWhenDue(std::chrono::steady_clock::time_point start)
{
    std::vector<const PointFaultSetting*> ending;
    for (const auto& setting : settings_)
        if (setting.lasts) ending.push_back(&setting);
    // Sorted by duration so that one thread can wait for the ends in turn. Each deadline counts
    // from start: durations of 5 s and 8 s end at 5 s and 8 s, not at 5 s and 13 s.
    std::sort(ending.begin(), ending.end(),
              [](const PointFaultSetting* a, const PointFaultSetting* b) { return *a->lasts < *b->lasts; });
    std::unique_lock<std::mutex> lock(mutex_);
    for (const PointFaultSetting* setting : ending) {
        // True means stop_ was set, false that the deadline passed.
        if (stopping_.wait_until(lock, start + *setting->lasts, [this] { return stop_; })) return;
        apply(*setting, PointFault::none());
    }
}

void FaultSchedule::apply(const PointFaultSetting& setting, const PointFault& fault)
{
    if (setting.device)
        simulator_.setFault(deviceIndex_(*setting.device), setting.instance, fault);
    else
        simulator_.setFault(setting.instance, fault);
}

}  // namespace bacnet
