#pragma once

#include <string>

#include <json/value.h>

namespace ktohost {

// The devices' settings from a JSON file. Throws std::runtime_error naming
// --settings and the file when it cannot be read or holds anything but one
// JSON object.
Json::Value readSettingsObject(const std::string& path);

}  // namespace ktohost
