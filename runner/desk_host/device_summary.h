#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

namespace ktohost {

// What one device did in a run, for the line printed at its end.
struct DeviceSummary {
    // Why the device stopped before the run did.
    enum class Stop { WithTheRun, RoundsDone, FailedPassLimit };

    unsigned int dataId = 0;
    std::string label;  // the site file's; may be empty
    unsigned int rounds = 0;
    std::map<std::string, unsigned int> failedPasses;  // by the failure's reason
    unsigned int failedSaves = 0;
    std::optional<std::array<float, 4>> lastValues;  // of the last record sent
    Stop stop = Stop::WithTheRun;
    unsigned int failedInRow = 0;  // when it stopped on the failed-pass limit

    unsigned int failedPassCount() const;
};

// "device 7 \"north\": 3 round(s), 2 failed pass(es) (2 timeout: ...), last values 21.5 ...",
// and ", stopped after 3 failed passes in a row" for a device stopped on the limit.
std::string summaryText(const DeviceSummary& summary);

}  // namespace ktohost
