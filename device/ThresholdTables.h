#pragma once

// Building the four threshold tables from "thresholdSetting"; runs inside
// InitSetting's "C" scope for numbers (SettingsLoading.h).

#include <cstdlib>
#include <string>

#include "SettingsInteger.h"

namespace threshold_tables {

// The text of a settings value, or false where the value is absent, null or
// has no text (an array or an object): such a value counts as absent.
inline bool TextOf(const Json::Value& value, std::string& text)
{
    if (value.isNull() || value.isArray() || value.isObject()) return false;
    text = value.asString();
    return true;
}

inline bool NonEmptyTextOf(const Json::Value& value, std::string& text)
{
    return TextOf(value, text) && !text.empty();
}

}  // namespace threshold_tables

// Adds one limit of one settings member to one table when all three of its
// keys carry a non-empty text; replaces an earlier rule for the same signal.
inline void AddThresholdEntry(const Json::Value& entry, const std::string& signalName,
                              const std::string& id, const char* valueKey, const char* recoverKey,
                              const char* levelKey, const char* suffix, ThresholdTable* table)
{
    std::string valueText, recoverText, levelText;
    if (!threshold_tables::NonEmptyTextOf(entry[valueKey], valueText) ||
        !threshold_tables::NonEmptyTextOf(entry[recoverKey], recoverText) ||
        !threshold_tables::NonEmptyTextOf(entry[levelKey], levelText))
        return;
    const float threshold = static_cast<float>(std::atof(valueText.c_str()));
    const float recover = static_cast<float>(std::atof(recoverText.c_str()));
    const int level = SettingsInteger(levelText);
    (*table)[signalName] = std::make_tuple(id + suffix, threshold, recover, false, level);
}

template <typename Record, typename Base, int SpId>
void UniDataDevice<Record, Base, SpId>::LoadThresholdTables(const Json::Value& root)
{
    upThresholdMap_.clear();
    up2ThresholdMap_.clear();
    lowThresholdMap_.clear();
    low2ThresholdMap_.clear();

    const Json::Value& rules = root["thresholdSetting"];
    if (!rules.isObject()) return;

    for (const auto& entry : rules) {
        if (!entry.isObject()) continue;
        std::string id, signalName;
        if (!threshold_tables::NonEmptyTextOf(entry["ID"], id) ||
            !threshold_tables::NonEmptyTextOf(entry["SignalName"], signalName))
            continue;
        AddThresholdEntry(entry, signalName, id, "UpValue", "UpReconverValue", "UpAlarmLevel",
                          "001", &upThresholdMap_);
        AddThresholdEntry(entry, signalName, id, "Up2Value", "Up2ReconverValue", "Up2AlarmLevel",
                          "002", &up2ThresholdMap_);
        AddThresholdEntry(entry, signalName, id, "LowValue", "LowReconverValue", "LowAlarmLevel",
                          "003", &lowThresholdMap_);
        AddThresholdEntry(entry, signalName, id, "Low2Value", "Low2ReconverValue",
                          "Low2AlarmLevel", "004", &low2ThresholdMap_);
    }
}
