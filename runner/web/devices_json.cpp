/*
 * Writes a board snapshot as JSON for the page. devicesJson builds one object per device through
 * deviceJson, which uses pointsJson and valuesJson for the nested arrays. It works on the
 * snapshot's copies and so takes no lock. Facts not known yet are mostly written as null with
 * their key kept, while the last failure's keys are left out until there is one.
 */
#include "devices_json.h"

#include "bacnet/engineering_units.h"
#include "units_symbol.h"

namespace ktohost::web {

namespace {

Json::Value valuesJson(const std::array<float, 4>& values)
{
    Json::Value json(Json::arrayValue);
    for (const float value : values) json.append(readingJson(value));
    return json;
}

// As discovery writes a point: units by number and by name, and here the
// symbol the page shows.
Json::Value pointsJson(const std::vector<PointName>& points)
{
    Json::Value json(Json::arrayValue);
    for (const PointName& point : points) {
        Json::Value entry(Json::objectValue);
        entry["object"] = "analog-input " + std::to_string(point.instance);
        entry["instance"] = point.instance;
        entry["name"] = point.name ? Json::Value(*point.name) : Json::Value();
        // A default-built Json::Value is null, so a point whose units were not read has null for
        // units and units_name, but an empty string for symbol.
        entry["units"] = point.units ? Json::Value(*point.units) : Json::Value();
        const auto unitsName = point.units ? bacnet::engineeringUnitsName(*point.units) : std::nullopt;
        entry["units_name"] = unitsName ? Json::Value(*unitsName) : Json::Value();
        entry["symbol"] = point.units ? unitsSymbol(*point.units) : std::string();
        json.append(entry);
    }
    return json;
}

Json::Value deviceJson(const DeviceSummary& device)
{
    Json::Value json(Json::objectValue);
    json["data_id"] = device.dataId;
    json["label"] = device.identity.label;
    json["peer"] = device.identity.peer;
    json["device_instance"] =
        device.identity.deviceInstance ? Json::Value(*device.identity.deviceInstance) : Json::Value();
    json["device_name"] = device.identity.deviceName ? Json::Value(*device.identity.deviceName) : Json::Value();
    json["state"] = stateName(device.state);
    json["up"] = device.up;
    // The board keeps the last failure after a recovery, so these keys may stand beside the state
    // "sampling"; failing_since tells whether the failure still lasts.
    if (!device.reason.empty() || !device.object.empty()) {
        json["reason"] = device.reason;
        json["object"] = device.object;
        json["failed_at"] = device.failedAt;
    }
    // The board uses 0 for no failure; null keeps a reader from taking it for a time in 1970.
    json["failing_since"] = device.failingSince > 0.0 ? Json::Value(device.failingSince) : Json::Value();
    json["points"] = pointsJson(device.points);
    json["values"] = device.hasValues ? valuesJson(device.values) : Json::Value();
    Json::Value recent(Json::arrayValue);
    // Oldest round first, as at counts from the oldest; the last element is the newest.
    for (std::size_t i = 0; i < device.recent.size(); ++i) recent.append(valuesJson(device.recent.at(i)));
    json["recent"] = recent;
    json["last_round"] = device.lastRoundAt > 0.0 ? Json::Value(device.lastRoundAt) : Json::Value();
    json["collected_at"] = device.collectedAt;
    // The cast names JsonCpp's own 64-bit type, as std::uint64_t may be a different type of the
    // same width, for which the choice of constructor is ambiguous.
    json["rounds"] = static_cast<Json::UInt64>(device.rounds);
    json["failed_passes"] = static_cast<Json::UInt64>(device.failedPasses);
    json["records_saved"] = static_cast<Json::UInt64>(device.recordsSaved);
    json["records_not_saved"] = static_cast<Json::UInt64>(device.recordsNotSaved);
    Json::Value failures(Json::objectValue);
    // Only kinds that have occurred have a key; without failures this is an empty object, not
    // null.
    for (const auto& [kind, count] : device.failuresByKind) failures[kind] = static_cast<Json::UInt64>(count);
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
