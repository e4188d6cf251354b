#pragma once

#include <map>
#include <string>
#include <tuple>

// Signal key -> (alarm id, threshold, recover value, active flag, alarm level).
using ThresholdTable = std::map<std::string, std::tuple<std::string, float, float, bool, int>>;
