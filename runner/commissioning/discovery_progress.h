#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// What a long discovery tells as it goes: how far it is and what it waits
// for. Shared by the threads that check devices.
namespace ktohost {

class DiscoveryProgress {
public:
    using Clock = std::chrono::steady_clock;

    // tell gets each line: none before after has passed since the start,
    // then one every every. An empty tell: nothing is told. The devices are
    // checked on workers threads.
    DiscoveryProgress(std::function<void(const std::string&)> tell, std::chrono::milliseconds after,
                      std::chrono::milliseconds every, std::size_t workers);

    // While I-Ams are collected: how many devices have answered, and when
    // collecting ends.
    void collecting(std::size_t heard, Clock::time_point ends);
    // Collecting has ended with heard devices.
    void collected(std::size_t heard);
    // worker waits for device's answer to a read of what.
    void waiting(std::size_t worker, const std::string& device, const std::string& what);
    // worker is done with its device.
    void checked(std::size_t worker);
    // Tells the line when it is due.
    void tick();

private:
    struct Wait {
        bool busy = false;
        std::string device;
        std::string what;
        Clock::time_point since;
    };
    std::string lineLocked(Clock::time_point now) const;

    const std::function<void(const std::string&)> tell_;
    const std::chrono::milliseconds every_;
    const Clock::time_point start_ = Clock::now();
    std::mutex mutex_;
    // When the next line is due.
    Clock::time_point due_;
    bool collecting_ = true;
    std::size_t heard_ = 0;
    Clock::time_point collectingEnds_ = start_;
    std::size_t checked_ = 0;
    std::vector<Wait> waits_;
};

}  // namespace ktohost
