#pragma once

#include <string>

#include "device_board.h"

namespace ktohost::web {

// The board in the Prometheus text exposition format (version 0.0.4):
// rounds, failed passes by kind of failure, records saved and not saved,
// the time of the last round and each point's value (with its name and
// units) per device; exchange round-trip times as a histogram by outcome;
// the build's version.
std::string metricsText(const BoardSnapshot& snapshot);

// A label value with backslash, double quote and line end escaped.
std::string escapeLabelValue(const std::string& value);

}  // namespace ktohost::web
