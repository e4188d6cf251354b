#include "devices_json.h"

namespace ktohost::web {

namespace {

Json::Value valuesJson(const std::array<float, 4>& values)
{
    Json::Value json(Json::arrayValue);
    for (const float value : values) json.append(shortestDecimal(value));
    return json;
}

Json::Value deviceJson(const DeviceSummary& device)
{
    Json::Value json(Json::objectValue);
    json["data_id"] = device.dataId;
    json["state"] = stateName(device.state);
    if (!device.reason.empty() || !device.object.empty()) {
        json["reason"] = device.reason;
        json["object"] = device.object;
        json["failed_at"] = device.failedAt;
    }
    json["values"] = device.hasValues ? valuesJson(device.values) : Json::Value();
    Json::Value recent(Json::arrayValue);
    for (std::size_t i = 0; i < device.recent.size(); ++i) recent.append(valuesJson(device.recent.at(i)));
    json["recent"] = recent;
    json["last_round"] = device.lastRoundAt > 0.0 ? Json::Value(device.lastRoundAt) : Json::Value();
    json["collected_at"] = device.collectedAt;
    json["rounds"] = static_cast<Json::UInt64>(device.rounds);
    json["failed_passes"] = static_cast<Json::UInt64>(device.failedPasses);
    json["records_saved"] = static_cast<Json::UInt64>(device.recordsSaved);
    json["records_not_saved"] = static_cast<Json::UInt64>(device.recordsNotSaved);
    Json::Value failures(Json::objectValue);
    for (const auto& [reason, count] : device.failuresByReason)
        failures[reason] = static_cast<Json::UInt64>(count);
    json["failures"] = failures;
    return json;
}

}  // namespace

Json::Value devicesJson(const BoardSnapshot& snapshot)
{
    Json::Value devices(Json::arrayValue);
    for (const auto& device : snapshot.devices) devices.append(deviceJson(device));
    Json::Value json(Json::objectValue);
    json["devices"] = devices;
    return json;
}

}  // namespace ktohost::web
