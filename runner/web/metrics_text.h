#pragma once

#include <string>

#include "device_board.h"

namespace ktohost::web {

// The board in the Prometheus text exposition format (version 0.0.4), by
// the Prometheus conventions: value series carry only the labels that
// identify them (data_id, object_instance), the _info series the rest.
// Per device: what names it, whether it is up, since when it fails, its
// last pass's duration, rounds, failed passes by kind of failure, records
// saved and not saved, the time of the last round; per point its name and
// units, and its value while the device is up. The exchanges' round-trip
// times as a histogram by outcome, of the run or per device; the build's
// version; the process metrics of the Prometheus client libraries.
std::string metricsText(const BoardSnapshot& snapshot);

// A label value with backslash, double quote and line end escaped.
std::string escapeLabelValue(const std::string& value);

}  // namespace ktohost::web
