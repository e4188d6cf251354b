#pragma once

#include <vector>

#include <json/value.h>

#include "history_reader.h"

namespace ktohost::web {

// /api/history's answer: {"data_id", "rows": [{"row", "time",
// "collected_at", "values"}]}, each value a reading as readingJson writes
// it (null for NaN and ±Inf), "values" null for a record that is not one.
Json::Value historyJson(unsigned int dataId, const std::vector<HistoryRow>& rows);

}  // namespace ktohost::web
