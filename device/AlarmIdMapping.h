/*
 * Fills a device's maps of signal names and alarm ids from its settings, keyed by signal id, and
 * logs each composed id with the signal's level and value.
 */
#pragma once

// Composed alarm ids and signal names from "thresholdSetting".

#include <string>

#include "LineText.h"
#include "LogLine.h"

template <typename Record, typename Base, int SpId>
void UniDataDevice<Record, Base, SpId>::LoadAlarmIdMapping(const Json::Value& settings)
{
    LogLine("here 1");
    const Json::Value& signals = settings["thresholdSetting"];
    // Without the section both maps stay as they were.
    if (signals.isNull()) return;
    LogLine("here 2");

    const std::string dataId = std::to_string(this->DataId());
    for (auto it = signals.begin(); it != signals.end(); ++it) {
        const std::string signalId = it.key().asString();
        LogLine("here " + signalId);
        const Json::Value& signal = signals[signalId];
        // Skipped because the lookups by name below need a JSON object.
        if (!signal.isObject()) continue;

        const Json::Value& name = signal["SignalName"];
        if (!name.isNull()) signalNameMap_[signalId] = name.asString();

        std::string alarmId;
        for (const char* key : {"NMAlarmID", "ID", "SignalNumber"}) {
            const Json::Value& part = signal[key];
            if (part.isNull())
                LogLine(dataId + " " + key + " is missing");
            else
                alarmId += part.asString();
            // Added for a missing part as well, so that each part keeps its position: "7", nothing
            // and "12" give "7;;12;".
            alarmId += ';';
        }

        LineText line;
        line << "pelno:" << signalId << ":" << alarmId
             << " level:" << this->signalLevels_[signalId]
             << " value:" << this->signalValues_[signalId];
        line.write();
        nmAlarmIdMap_[signalId] = alarmId;
    }
}
