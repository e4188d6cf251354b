#pragma once

#include <map>
#include <optional>
#include <string>

#include <json/value.h>

namespace ktohost::web {

// The settings of a run's devices, as /api/settings serves them: each
// settings file once, and the file of each device.
class SiteSettings {
public:
    // The device's settings are those of file; the first device added is
    // the one served when none is asked for.
    void add(unsigned int dataId, const std::string& file, const Json::Value& settings);

    // {"data_id", "file", "settings"} of the device, or of the first one
    // without a data id; nothing for a data id the run lacks, or when no
    // device was added.
    std::optional<Json::Value> json(std::optional<unsigned int> dataId) const;

private:
    std::map<std::string, Json::Value> settingsOf_;  // by file
    std::map<unsigned int, std::string> fileOf_;     // by data id
    std::optional<unsigned int> first_;
};

}  // namespace ktohost::web
