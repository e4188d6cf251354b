#include "discovery_report.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <locale>
#include <sstream>

#include <json/value.h>
#include <json/writer.h>

#include "bacnet/engineering_units.h"
#include "driver/PointTable.h"
#include "desk_host/host_event.h"
#include "base/printable_text.h"

namespace ktohost {

namespace {

using Row = std::vector<std::string>;

std::string sixDigits(float value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

std::string shortestText(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string pointName(const PointReport& point)
{
    return "analog-input " + std::to_string(point.instance);
}

// How many columns a cell takes on a terminal: its UTF-8 characters.
std::size_t columns(const std::string& cell)
{
    return static_cast<std::size_t>(std::count_if(cell.begin(), cell.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string aligned(const std::vector<Row>& rows)
{
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const Row& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], columns(row[i]));
    std::string table;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - columns(row[i]) + 2, ' ');
        }
        table += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    }
    return table;
}

// A CSV field: quoted when it holds a separator or a quote.
std::string csvField(const std::string& text)
{
    const std::string shown = printableText(text);
    if (shown.find_first_of(",\"") == std::string::npos) return shown;
    std::string field = "\"";
    for (const char c : shown) field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}

Json::Value pointJson(const PointReport& point)
{
    Json::Value json(Json::objectValue);
    json["object"] = pointName(point);
    json["instance"] = point.instance;
    json["state"] = point.present ? "present" : "missing";
    if (point.present)
        json["value"] = readingJson(point.value);
    else
        json["problem"] = point.problem;
    json["units"] = point.units ? Json::Value(*point.units) : Json::Value();
    const auto unitsName = point.units ? bacnet::engineeringUnitsName(*point.units) : std::nullopt;
    json["units_name"] = unitsName ? Json::Value(*unitsName) : Json::Value();
    json["name"] = point.name ? Json::Value(*point.name) : Json::Value();
    return json;
}

// The address, and how it was heard when that was not only directly:
// "127.0.0.1:47808 (direct, forwarded by BBMD 127.0.0.1:47809)".
std::string addressCell(const FoundDevice& device)
{
    const std::string address = device.address.text();
    if (device.paths.empty() || (device.paths.size() == 1 && device.paths.front() == "direct"))
        return address;
    std::string paths;
    for (const std::string& path : device.paths) paths += (paths.empty() ? "" : ", ") + path;
    return address + " (" + paths + ")";
}

}  // namespace

std::string noDeviceAnswered(const DiscoveryOptions& options)
{
    return "no device answered Who-Is within " + std::to_string(options.timeout.count()) +
           " ms (Who-Is " + whoIsRoute(options) + ")";
}

std::string discoveryTable(const std::vector<FoundDevice>& devices,
                           const DiscoveryOptions& options)
{
    if (devices.empty()) return noDeviceAnswered(options) + "\n";

    std::vector<Row> rows = {
        {"DEVICE", "DEVICE-NAME", "ADDRESS", "VENDOR", "MAX-APDU", "POINT", "STATE", "VALUE",
         "UNITS", "NAME"}};
    std::size_t complete = 0;
    for (const FoundDevice& device : devices) {
        if (device.hasAllPoints()) ++complete;
        bool first = true;
        for (const PointReport& point : device.points) {
            Row row(rows.front().size());
            if (first) {
                row[0] = std::to_string(device.iAm.deviceInstance);
                row[1] = device.name ? quotedText(*device.name) : "-";
                row[2] = addressCell(device);
                row[3] = std::to_string(device.iAm.vendorId);
                row[4] = std::to_string(device.iAm.maxApdu);
                first = false;
            }
            row[5] = pointName(point);
            row[6] = point.present ? "present" : "missing";
            row[7] = point.present ? sixDigits(point.value) : printableText(point.problem);
            row[8] = point.units ? bacnet::engineeringUnitsText(*point.units) : "-";
            row[9] = point.name ? quotedText(*point.name) : "-";
            rows.push_back(row);
        }
    }
    return aligned(rows) + std::to_string(devices.size()) +
           (devices.size() == 1 ? " device" : " devices") + " found, " + std::to_string(complete) +
           " with all " + std::to_string(std::size(kPointInstances)) + " points of the probe\n";
}

std::string discoveryJson(const std::vector<FoundDevice>& devices,
                          const DiscoveryOptions& options)
{
    Json::Value json(Json::objectValue);
    json["who_is"] = whoIsRoute(options);
    json["timeout_ms"] = static_cast<Json::Int64>(options.timeout.count());
    json["devices"] = Json::Value(Json::arrayValue);
    for (const FoundDevice& device : devices) {
        Json::Value entry(Json::objectValue);
        entry["instance"] = device.iAm.deviceInstance;
        entry["name"] = device.name ? Json::Value(*device.name) : Json::Value();
        entry["address"] = device.address.text();
        if (device.address.routed()) {
            entry["network"] = device.address.remote->network;
            entry["mac"] = bacnet::macText(device.address.remote->mac);
            entry["router"] = device.address.ip.text();
        }
        entry["paths"] = Json::Value(Json::arrayValue);
        for (const std::string& path : device.paths) entry["paths"].append(path);
        entry["vendor_id"] = device.iAm.vendorId;
        entry["max_apdu"] = device.iAm.maxApdu;
        entry["segmentation"] = device.iAm.segmentation;
        entry["all_points"] = device.hasAllPoints();
        entry["points"] = Json::Value(Json::arrayValue);
        for (const PointReport& point : device.points) entry["points"].append(pointJson(point));
        json["devices"].append(entry);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    // A float's shortest text has at most 9 digits; 15 print such a double
    // back as that text (16 would show the double's binary remainder).
    builder["precision"] = 15;
    return Json::writeString(builder, json) + "\n";
}

std::string discoveryCsv(const std::vector<FoundDevice>& devices)
{
    std::string csv = "device,device_name,address,vendor_id,max_apdu,point,state,value,units,"
                      "units_name,name,problem\n";
    for (const FoundDevice& device : devices) {
        for (const PointReport& point : device.points) {
            const auto unitsName =
                point.units ? bacnet::engineeringUnitsName(*point.units) : std::nullopt;
            const Row cells = {std::to_string(device.iAm.deviceInstance),
                               device.name.value_or(""),
                               device.address.text(),
                               std::to_string(device.iAm.vendorId),
                               std::to_string(device.iAm.maxApdu),
                               std::to_string(point.instance),
                               point.present ? "present" : "missing",
                               point.present ? shortestText(point.value) : "",
                               point.units ? std::to_string(*point.units) : "",
                               unitsName.value_or(""),
                               point.name.value_or(""),
                               point.problem};
            for (std::size_t i = 0; i < cells.size(); ++i)
                csv += (i == 0 ? "" : ",") + csvField(cells[i]);
            csv += "\n";
        }
    }
    return csv;
}

}  // namespace ktohost
