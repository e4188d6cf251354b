#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace deskbench {

// What a ktohost output says about the rounds of its devices (data ids
// 1..devices), each line stamped with the moment it was read: when each
// device started ("InitSetting ID ...") and when each of its records was
// saved ("host: device ID history saved ..."), and when a pass failed
// ("receive failed", "send failed").
class RoundLog {
public:
    using Clock = std::chrono::steady_clock;

    explicit RoundLog(unsigned int devices);

    void see(const std::string& line, Clock::time_point at);

    unsigned int started() const { return started_; }
    Clock::time_point lastStart() const { return lastStart_; }
    unsigned long failedPasses() const { return failures_.size(); }

    // Rounds of all devices saved in [from, to), and passes that failed.
    unsigned long roundsBetween(Clock::time_point from, Clock::time_point to) const;
    unsigned long failuresBetween(Clock::time_point from, Clock::time_point to) const;
    // Rounds each device saved within span of its own start, summed.
    unsigned long roundsWithinOwnStart(Clock::duration span) const;
    // Every time between two successive rounds of one device, in seconds.
    std::vector<double> gaps() const;

private:
    struct Device {
        Clock::time_point start;
        std::vector<Clock::time_point> rounds;
    };
    std::vector<Device> devices_;
    unsigned int started_ = 0;
    Clock::time_point lastStart_{};
    std::vector<Clock::time_point> failures_;
};

}  // namespace deskbench
