#pragma once

#include <json/value.h>

#include "device_board.h"

namespace ktohost::web {

// The board as /api/devices serves it: {"devices": [...]}, one object per
// device by data id, with its state (a failing one since when), latest and
// recent values, counters, and its points' names and units.
Json::Value devicesJson(const BoardSnapshot& snapshot);

}  // namespace ktohost::web
