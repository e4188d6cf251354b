#pragma once

#include <string>

#include <json/value.h>

namespace ktohost::web {

// The value as compact JSON on one line, valid UTF-8 (see validUtf8).
std::string jsonText(const Json::Value& value);

}  // namespace ktohost::web
