#pragma once

#include <string>

#include <json/value.h>

namespace ktohost::web {

// The value as compact JSON on one line.
std::string jsonText(const Json::Value& value);

}  // namespace ktohost::web
