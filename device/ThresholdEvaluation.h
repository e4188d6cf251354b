#pragma once

// Raise/clear evaluation of one threshold table against the current values.

#include <string>

#include <boost/lexical_cast.hpp>

#include "ClassicNumbers.h"

namespace threshold_evaluation {

// Nine significant digits, as alarm messages show numbers, with the "C"
// locale's decimal point whatever the host's locale.
inline std::string NumberText(float value)
{
    const ClassicNumbers classic;
    return boost::lexical_cast<std::string>(value);
}

// The current value of a signal when the JSON library holds it as a number.
inline const Json::Value* NumericValue(const Json::Value& values, const std::string& key)
{
    if (!values.isObject()) return nullptr;
    const Json::Value* value = values.find(key.data(), key.data() + key.size());
    return value != nullptr && value->isNumeric() ? value : nullptr;
}

// The active flag after one value: the raise rule applies to an inactive
// entry, the clear rule to an active one. NaN satisfies no comparison.
inline bool NextActive(bool active, bool upper, float value, float threshold, float recover)
{
    if (!active) return upper ? value >= threshold : value <= threshold;
    return !(upper ? value <= recover : value >= recover);
}

}  // namespace threshold_evaluation

// The host's CheckThresholdBool may re-enter the device and rebuild the
// tables: the walk goes over the keys the table had when it began, looks each
// up again, and hands the host copies, touching no entry after the call.
template <typename Record, typename Base, int SpId>
void UniDataDevice<Record, Base, SpId>::CheckSignalThresholdMap(ThresholdTable& table, bool upper)
{
    using namespace threshold_evaluation;
    if (!currentValues_.isObject()) return;
    for (const std::string& key : KeysOf(table)) {
        const auto entry = table.find(key);
        if (entry == table.end()) continue;
        const Json::Value* current = NumericValue(currentValues_, key);
        if (current == nullptr) continue;
        const float value = current->asFloat();
        auto& [alarmId, threshold, recover, active, level] = entry->second;

        active = NextActive(active, upper, value, threshold, recover);
        std::string message;
        if (active)
            message = "当前值" + NumberText(value) + (upper ? "高于阈值:" : "低于阈值:") +
                      NumberText(threshold);
        const std::string id = alarmId;
        this->CheckThresholdBool(level, key, id, NumberText(value), message, active, 1);
    }
}
