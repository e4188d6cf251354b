#pragma once

// Change-of-value report decision for one analog signal.

#include <ctime>
#include <string>

namespace analog_report {

// Bands are open intervals: a value on a bound is not due.
inline bool OutsideBand(float value, float upper, float lower)
{
    return value > upper || value < lower;
}

// For a last value of 0 or more, the written arithmetic, whatever the sign
// of the band: above the first product or below the second (a negative band
// makes every value due). For a negative last value the first product is
// the lower bound, so the two are ordered into a real band.
inline bool PercentDue(float value, float last, float band)
{
    const float a = last * (band + 100.0f) / 100.0f;
    const float b = last * (100.0f - band) / 100.0f;
    if (last >= 0.0f) return OutsideBand(value, a, b);
    return a >= b ? OutsideBand(value, a, b) : OutsideBand(value, b, a);
}

// Whole seconds, compared exactly: single precision cannot hold clock values.
inline bool PeriodDue(std::time_t now, std::uint32_t lastReportTime, float periodMinutes)
{
    return static_cast<double>(now) >
           static_cast<double>(lastReportTime) + static_cast<double>(periodMinutes) * 60.0;
}

}  // namespace analog_report

template <typename Record, typename Base, int SpId>
bool UniDataDevice<Record, Base, SpId>::CheckAOReport(const std::string& derivedId,
                                                      const std::string& signalId, float value)
{
    using namespace analog_report;
    auto& settings = this->aoSettings_;
    auto found = settings.find(signalId);
    if (found == settings.end()) {
        const auto derived = settings.find(derivedId);
        if (derived == settings.end()) return false;
        found = settings.emplace(signalId, derived->second).first;
    }
    auto& s = found->second;

    bool due = false;
    if (s.absoluteEnabled &&
        OutsideBand(value, s.lastReportValue + s.absoluteBand, s.lastReportValue - s.absoluteBand))
        due = true;
    if (s.percentEnabled && PercentDue(value, s.lastReportValue, s.percentBand)) due = true;
    if (s.periodEnabled && PeriodDue(std::time(nullptr), s.lastReportTime, s.periodMinutes))
        due = true;
    if (!due) return false;

    s.lastReportValue = value;
    s.lastReportTime = static_cast<std::uint32_t>(std::time(nullptr));
    KtoVDevice::CheckAOReport(signalId, value);
    return true;
}
