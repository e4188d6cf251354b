#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

namespace ktohost {

// What one device did in a run, for the line printed at its end.
struct DeviceSummary {
    unsigned int dataId = 0;
    unsigned int rounds = 0;
    std::map<std::string, unsigned int> failedPasses;  // by the failure's reason
    unsigned int failedSaves = 0;
    std::optional<std::array<float, 4>> lastValues;  // of the last record sent

    unsigned int failedPassCount() const;
};

// "device 7: 3 round(s), 2 failed pass(es) (2 timeout: ...), last values 21.5 ..."
std::string summaryText(const DeviceSummary& summary);

}  // namespace ktohost
