/*
 * Adds up a device's failed passes and puts its summary into one line of text, leaving out the
 * parts that do not apply.
 */
#include "device_summary.h"

#include "base/record_view.h"

namespace ktohost {

unsigned int DeviceSummary::failedPassCount() const
{
    unsigned int count = 0;
    for (const auto& entry : failedPasses) count += entry.second;
    return count;
}

std::string summaryText(const DeviceSummary& summary)
{
    std::string text = "device " + std::to_string(summary.dataId) +
                       (summary.label.empty() ? std::string() : " \"" + summary.label + '"') + ": " +
                       std::to_string(summary.rounds) + " round(s), " +
                       std::to_string(summary.failedPassCount()) + " failed pass(es)";
    if (!summary.failedPasses.empty()) {
        // The first reason opens the bracket and later ones follow a semicolon: counts 2 and 1
        // give " (2 first; 1 second)". The map yields the reasons in sorted order.
        const char* separator = " (";
        for (const auto& [reason, count] : summary.failedPasses) {
            text += separator + std::to_string(count) + " " + reason;
            separator = "; ";
        }
        text += ")";
    }
    if (summary.failedSaves > 0)
        text += ", " + std::to_string(summary.failedSaves) + " history save(s) failed";
    // Empty when no record was sent, which is told apart from a record whose values are zero.
    if (!summary.lastValues) {
        text += ", no values";
    } else {
        text += ", last values";
        for (const float value : *summary.lastValues) appendValueText(text, value);
    }
    if (summary.stop == DeviceSummary::Stop::FailedPassLimit)
        text += ", stopped after " + std::to_string(summary.failedInRow) + " failed passes in a row";
    return text;
}

}  // namespace ktohost
