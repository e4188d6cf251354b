/*
 * Fills the signal tables that mode 1 works from. LoadSignalFile takes the first path that exists,
 * and from an INI file splits each value at its first comma: "AI" entries give an id and a name,
 * "ALARM" entries only an id. It takes no lock itself; InitSetting calls it with deviceMutex_
 * held.
 */
#pragma once

// Finding and reading the device's signal-definition file (INI sections "AI"
// and "ALARM").

#include <string>

#include <unistd.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "LogLine.h"

namespace signal_file {

inline bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first, as the subtraction would wrap around for a text shorter than the
    // tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The first existing candidate, or empty when none exists.
inline std::string FindSignalFile(const std::string& dataId, const std::string& deviceType)
{
    // The order is the priority: ./ini before ./ini/telvar, within each the data id before the
    // device type, and .yaml before .ini. The paths are relative to the host's working directory.
    const std::string candidates[] = {
        "./ini/" + dataId + ".yaml",        "./ini/" + dataId + ".ini",
        "./ini/" + deviceType + ".yaml",    "./ini/" + deviceType + ".ini",
        "./ini/telvar/" + dataId + ".yaml", "./ini/telvar/" + dataId + ".ini",
        "./ini/telvar/" + deviceType + ".yaml", "./ini/telvar/" + deviceType + ".ini",
    };
    for (const auto& path : candidates)
        if (access(path.c_str(), F_OK) == 0) return path;
    return std::string();
}

// Text before the first comma, or the whole text when it has none.
inline std::string BeforeComma(const std::string& value)
{
    // With no comma find gives npos, and substr then takes the whole text. "a,b,c" splits into "a"
    // here and "b,c" in AfterComma.
    return value.substr(0, value.find(','));
}

// Text after the first comma, or the whole text when it has none.
inline std::string AfterComma(const std::string& value)
{
    const auto comma = value.find(',');
    return comma == std::string::npos ? value : value.substr(comma + 1);
}

}  // namespace signal_file

template <typename Record, typename Base, int SpId>
void UniDataDevice<Record, Base, SpId>::LoadSignalFile()
{
    const std::string dataId = std::to_string(this->DataId());
    const std::string& deviceType = this->DeviceType();

    const std::string path = signal_file::FindSignalFile(dataId, deviceType);
    if (path.empty())
        LogLine("data_id:" + dataId + " model:" + deviceType + " b ini not found");
    LogLine("parse ini/yaml filename:" + path);
    if (path.empty()) return;

    if (!signal_file::EndsWith(path, ".yaml")) {
        boost::property_tree::ptree tree;
        // read_ini throws on a file it cannot open or parse, and get_child throws when its section
        // is missing, so both sections must be present, even if empty. The exception leaves
        // InitSetting before the host's own settings step.
        boost::property_tree::read_ini(path, tree, std::locale());
        for (const auto& entry : tree.get_child("AI")) {
            const std::string& value = entry.second.data();
            aiSignalMap_[entry.first] =
                std::make_pair(signal_file::BeforeComma(value), signal_file::AfterComma(value));
        }
        for (const auto& entry : tree.get_child("ALARM")) {
            const std::string alarmId = signal_file::BeforeComma(entry.second.data());
            alarmSignalIdMap_[entry.first] = alarmId;
            LogLine("alarmSignalIdMap_ " + entry.first + " : " + alarmId);
        }
    }

    LogLine("AI " + dataId);
    for (const auto& signal : aiSignalMap_)
        LogLine("first:" + signal.first + " second:" + signal.second.first +
                " name:" + signal.second.second);
}
