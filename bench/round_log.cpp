/*
 * Turns the text lines of a ktohost output into times per device and answers questions about them.
 * see() sorts each line into a start, a saved round or a failure and ignores the rest; the const
 * methods then count or subtract the stored times. The times are those the caller passes in, so
 * the results are only as exact as its reading.
 */
#include "round_log.h"

#include <algorithm>
#include <cstdlib>

namespace deskbench {

namespace {

// The data id right after prefix at the start of line, or 0.
unsigned long IdAfter(const std::string& line, const char* prefix)
{
    const std::size_t length = std::char_traits<char>::length(prefix);
    if (line.compare(0, length, prefix) != 0) return 0;
    // Parsing stops at the first non-digit: "InitSetting 12 x" gives 12. Text without a number
    // gives 0, the same as a missing prefix.
    return std::strtoul(line.c_str() + length, nullptr, 10);
}

}  // namespace

// Indexed directly by data id. Slot 0 stays empty, since 0 means that no id was found.
RoundLog::RoundLog(unsigned int devices) : devices_(devices + 1)
{
}

void RoundLog::see(const std::string& line, Clock::time_point at)
{
    if (const auto id = IdAfter(line, "InitSetting "); id >= 1 && id < devices_.size()) {
        Device& device = devices_[id];
        // Only a device's first start is counted; a repeated line moves its start time but leaves
        // started_ as it is.
        if (device.start == Clock::time_point{}) ++started_;
        device.start = at;
        lastStart_ = at;
    } else if (const auto saved = IdAfter(line, "host: device "); saved >= 1 && saved < devices_.size()) {
        if (line.find(" history saved") != std::string::npos) devices_[saved].rounds.push_back(at);
    } else if (line == "receive failed" || line == "send failed") {
        // These lines carry no id, so failures are kept for all devices together.
        failures_.push_back(at);
    }
}

unsigned long RoundLog::roundsBetween(Clock::time_point from, Clock::time_point to) const
{
    unsigned long count = 0;
    for (const Device& device : devices_)
        for (const auto at : device.rounds) count += at >= from && at < to;
    return count;
}

unsigned long RoundLog::roundsWithinOwnStart(Clock::duration span) const
{
    unsigned long count = 0;
    for (const Device& device : devices_)
        for (const auto at : device.rounds) count += at - device.start <= span;
    return count;
}

unsigned long RoundLog::failuresBetween(Clock::time_point from, Clock::time_point to) const
{
    return static_cast<unsigned long>(std::count_if(failures_.begin(), failures_.end(),
                                                    [&](Clock::time_point at) { return at >= from && at < to; }));
}

std::vector<double> RoundLog::gaps() const
{
    std::vector<double> gaps;
    // A device with n rounds adds n - 1 gaps: rounds at 5.0, 10.1 and 15.0 s give 5.1 and 4.9. One
    // with fewer than two adds none.
    for (const Device& device : devices_)
        for (std::size_t i = 1; i < device.rounds.size(); ++i)
            gaps.push_back(std::chrono::duration<double>(device.rounds[i] - device.rounds[i - 1]).count());
    return gaps;
}

}  // namespace deskbench
