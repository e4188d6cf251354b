/*
 * Builds the answer as a JsonCpp tree, keeping the rows in the order they come in. A row without
 * values still gets its entry, with null in place of the array, so the reader sees that a record
 * was stored there.
 */
#include "history_json.h"

#include "desk_host/host_event.h"

namespace ktohost::web {

Json::Value historyJson(unsigned int dataId, const std::vector<HistoryRow>& rows)
{
    Json::Value list(Json::arrayValue);
    for (const auto& row : rows) {
        Json::Value json(Json::objectValue);
        json["row"] = static_cast<Json::Int64>(row.row);
        json["time"] = row.savedAt;
        json["collected_at"] = row.collectedAt;
        Json::Value values(Json::nullValue);
        if (row.values) {
            values = Json::Value(Json::arrayValue);
            for (const float value : *row.values) values.append(readingJson(value));
        }
        json["values"] = values;
        list.append(json);
    }
    Json::Value json(Json::objectValue);
    json["data_id"] = dataId;
    json["rows"] = list;
    return json;
}

}  // namespace ktohost::web
