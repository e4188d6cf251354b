#pragma once

#include <string>

#include <json/value.h>

namespace ktohost {

// The devices' settings from a JSON file. Throws std::runtime_error starting
// with name (default "--settings PATH") when it cannot be read or holds
// anything but one JSON object, saying why.
Json::Value readSettingsObject(const std::string& path);
Json::Value readSettingsObject(const std::string& path, const std::string& name);

}  // namespace ktohost
