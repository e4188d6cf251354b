/*
 * Turns the devices that a discovery found into one string: an aligned table, a JSON document or
 * CSV. Each builder walks the devices and, inside them, their points, and hands single values to
 * the small formatters of the unnamed namespace. The forms differ in what they do with a value
 * that was not read: the table shows a dash or the problem, JSON mostly a null, CSV an empty
 * field. Only the table and JSON carry object-lists and duplicate instances; the CSV holds points
 * alone. No state is kept between calls.
 */
#include "discovery_report.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <locale>
#include <sstream>

#include <json/value.h>
#include <json/writer.h>

#include "bacnet/engineering_units.h"
#include "bacnet/names.h"
#include "driver/PointTable.h"
#include "desk_host/host_event.h"
#include "base/printable_text.h"

namespace ktohost {

namespace {

using Row = std::vector<std::string>;

// A stream's default precision is six significant digits, so 21.456789 becomes "21.4568". Used for
// the table only; the CSV needs the exact value and takes shortestText.
std::string sixDigits(float value)
{
    std::ostringstream text;
    // The classic locale keeps the decimal point a dot and adds no digit grouping, whatever global
    // locale the process has set.
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

// Without a precision, std::to_chars writes the fewest digits that read back as the same float:
// 0.1f gives "0.1", not the digits of its binary value. It does not depend on the locale.
std::string shortestText(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating zero, so the end pointer alone says where the text stops.
    return std::string(text, result.ptr);
}

std::string pointName(const PointReport& point)
{
    return "analog-input " + std::to_string(point.instance);
}

// How many columns a cell takes on a terminal: its UTF-8 characters.
std::size_t columns(const std::string& cell)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. "é" is 0xC3 0xA9: the
    // first byte masks to 0xC0 and counts, the second to 0x80 and does not, so the cell is one
    // column wide.
    return static_cast<std::size_t>(std::count_if(cell.begin(), cell.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Needs at least one row, and no row longer than the first, because the first sets the number of
// widths. discoveryTable keeps this by starting with the header and sizing the other rows from it.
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
            // Padding is worked out from columns, not bytes, so names outside ASCII still line up.
            // In a column 6 wide, a cell of 2 gets 6 - 2 + 2 = 6 spaces; the extra 2 separate the
            // columns. The last cell gets none.
            if (i + 1 < row.size()) line += std::string(widths[i] - columns(row[i]) + 2, ' ');
        }
        // Cuts the padding left by empty cells at the end. For a line of blanks only, npos + 1
        // wraps to 0 and the line comes out empty.
        table += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    }
    return table;
}

// A CSV field: quoted when it holds a separator or a quote.
std::string csvField(const std::string& text)
{
    const std::string shown = printableText(text);
    // The test looks at the escaped text, since that is what gets written: a comma or quote that
    // escaping brought in must lead to quoting too.
    if (shown.find_first_of(",\"") == std::string::npos) return shown;
    std::string field = "\"";
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    for (const char c : shown) field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}

// "fault: no-sensor", "units-unexpected: not percent (98)", "out-of-service", ...
std::string stateText(const PointReport& point)
{
    // judgePoint gives Fault either for a reliability or for the status flag alone. In the second
    // case there is no reliability to name, and the text is "fault: fault flag".
    const auto& reliability = point.reading.reliability;
    if (point.verdict == PointVerdict::Fault)
        return std::string("fault: ") +
               (reliability && *reliability != bacnet::kNoFaultDetected
                    ? bacnet::reliabilityName(*reliability)
                    : "fault flag");
    if (point.verdict == PointVerdict::UnexpectedUnits && point.expectedUnits)
        return "units-unexpected: not " + bacnet::engineeringUnitsText(*point.expectedUnits);
    return verdictName(point.verdict);
}

// A text that was not read becomes null, which keeps it apart from an empty text that the device
// did give.
Json::Value optionalJson(const std::optional<std::string>& text)
{
    return text ? Json::Value(*text) : Json::Value();
}

Json::Value statusFlagsJson(const std::optional<std::vector<bool>>& flags)
{
    if (!flags) return Json::Value();
    Json::Value json(Json::objectValue);
    const char* const names[] = {"in_alarm", "fault", "overridden", "out_of_service"};
    // A list shorter than four leaves the remaining flags false: {false, true} gives "fault" true
    // and the other three false. A list that was not read at all is null instead.
    for (std::size_t i = 0; i < std::size(names); ++i) json[names[i]] = i < flags->size() && (*flags)[i];
    return json;
}

// "value" is there only when one was read, and "problem" only when the verdict is not Present; the
// other keys are always written, with null for what is unknown. Scripts can rely on that, so keep
// a new key to one of the two patterns.
Json::Value pointJson(const PointReport& point)
{
    const PointReading& reading = point.reading;
    Json::Value json(Json::objectValue);
    json["object"] = pointName(point);
    json["instance"] = point.instance;
    json["state"] = verdictName(point.verdict);
    if (reading.value) json["value"] = readingJson(*reading.value);
    if (point.verdict != PointVerdict::Present) json["problem"] = point.problem;
    json["units"] = reading.units ? Json::Value(*reading.units) : Json::Value();
    // Units without a known name still show their number in "units" while "units_name" is null.
    json["units_name"] =
        optionalJson(reading.units ? bacnet::engineeringUnitsName(*reading.units) : std::nullopt);
    json["expected_units"] = point.expectedUnits ? Json::Value(*point.expectedUnits) : Json::Value();
    json["name"] = optionalJson(point.name);
    json["status_flags"] = statusFlagsJson(reading.statusFlags);
    json["out_of_service"] = reading.outOfService ? Json::Value(*reading.outOfService) : Json::Value();
    json["reliability"] =
        optionalJson(reading.reliability ? std::optional<std::string>(bacnet::reliabilityName(*reading.reliability))
                                         : std::nullopt);
    return json;
}

Json::Value analogInputsJson(const FoundDevice& device)
{
    // Null means that the object-list was not read; an empty array means that it was read and
    // names no analog input.
    if (!device.objectListRead) return Json::Value();
    Json::Value json(Json::arrayValue);
    for (const ListedInput& input : device.analogInputs) {
        Json::Value entry(Json::objectValue);
        entry["instance"] = input.instance;
        entry["name"] = optionalJson(input.name);
        json.append(entry);
    }
    return json;
}

// What a device with a missing point has instead: "device 17 lists 3
// analog inputs: 1 "a", 2 "b", 3 "c"", or why its object-list was not read.
std::string listedInputsLine(const FoundDevice& device)
{
    const std::string who = "device " + std::to_string(device.iAm.deviceInstance) + ": ";
    if (!device.objectListRead) return who + printableText(device.objectListProblem);
    const auto& inputs = device.analogInputs;
    std::string line = who + "its object-list of " + std::to_string(device.objectCount) +
                       " objects names " + std::to_string(inputs.size()) +
                       (inputs.size() == 1 ? " analog input" : " analog inputs");
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        line += (i == 0 ? ": " : ", ") + std::to_string(inputs[i].instance);
        if (inputs[i].name) line += " " + quotedText(*inputs[i].name);
    }
    // A list that was read can still carry a problem, which then follows the inputs in parentheses
    // instead of replacing them.
    if (!device.objectListProblem.empty()) line += " (" + printableText(device.objectListProblem) + ")";
    return line;
}

// The address, and how it was heard when that was not only directly:
// "127.0.0.1:47808 (direct, forwarded by BBMD 127.0.0.1:47809)".
std::string addressCell(const FoundDevice& device)
{
    const std::string address = device.address.text();
    // A lone path is left out only when it is "direct"; a device heard only through a BBMD still
    // shows that path.
    if (device.paths.empty() || (device.paths.size() == 1 && device.paths.front() == "direct"))
        return address;
    std::string paths;
    for (const std::string& path : device.paths) paths += (paths.empty() ? "" : ", ") + path;
    return address + " (" + paths + ")";
}

}  // namespace

// Carries no newline, so that the caller can place the text; discoveryTable adds its own.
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
    std::vector<std::string> notes;
    for (const FoundDevice& device : devices) {
        if (device.hasAllPoints()) ++complete;
        // A device whose object-list was neither read nor failed with a problem gets no note.
        if (device.objectListRead || !device.objectListProblem.empty())
            notes.push_back(listedInputsLine(device));
        bool first = true;
        for (const PointReport& point : device.points) {
            const PointReading& reading = point.reading;
            // Sized from the header, so every cell exists and aligned can index its widths safely
            // by column.
            Row row(rows.front().size());
            // Only the first row of a device names it; the cells stay empty in the rows below. A
            // device without points has no row, yet it counts in the summary.
            if (first) {
                row[0] = std::to_string(device.iAm.deviceInstance);
                row[1] = device.name ? quotedText(*device.name) : "-";
                row[2] = addressCell(device);
                row[3] = std::to_string(device.iAm.vendorId);
                row[4] = std::to_string(device.iAm.maxApdu);
                first = false;
            }
            row[5] = pointName(point);
            row[6] = stateText(point);
            // Without a value the column tells why instead. With a value, a fault or wrong units
            // show only in STATE.
            row[7] = reading.value ? sixDigits(*reading.value) : printableText(point.problem);
            row[8] = reading.units ? bacnet::engineeringUnitsText(*reading.units) : "-";
            row[9] = point.name ? quotedText(*point.name) : "-";
            rows.push_back(row);
        }
    }
    // Defects concern several devices at once, so they follow the notes on single devices. All
    // notes are added after aligning, so that a long one does not widen a column.
    for (const std::string& defect : duplicateInstances(devices)) notes.push_back("site defect: " + defect);
    std::string text = aligned(rows);
    for (const std::string& note : notes) text += note + "\n";
    return text + std::to_string(devices.size()) + (devices.size() == 1 ? " device" : " devices") +
           " found, " + std::to_string(complete) + " with all " +
           std::to_string(std::size(kPointInstances)) + " points of the probe\n";
}

std::string discoveryJson(const std::vector<FoundDevice>& devices,
                          const DiscoveryOptions& options)
{
    Json::Value json(Json::objectValue);
    json["who_is"] = whoIsRoute(options);
    // The cast picks one Json::Value constructor; the count's own integer type need not match any
    // of them exactly.
    json["timeout_ms"] = static_cast<Json::Int64>(options.timeout.count());
    // Created before the loop so that no devices gives [] rather than a missing key. The same
    // holds for "paths", "points" and "defects".
    json["devices"] = Json::Value(Json::arrayValue);
    for (const FoundDevice& device : devices) {
        Json::Value entry(Json::objectValue);
        entry["instance"] = device.iAm.deviceInstance;
        entry["name"] = device.name ? Json::Value(*device.name) : Json::Value();
        entry["address"] = device.address.text();
        // These three keys appear only for a device behind a router. remote is dereferenced
        // unchecked, so routed() must imply that it is set.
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
        entry["silent"] = device.silent;
        entry["points"] = Json::Value(Json::arrayValue);
        for (const PointReport& point : device.points) entry["points"].append(pointJson(point));
        entry["analog_inputs"] = analogInputsJson(device);
        if (!device.objectListProblem.empty()) entry["object_list_problem"] = device.objectListProblem;
        json["devices"].append(entry);
    }
    json["defects"] = Json::Value(Json::arrayValue);
    for (const std::string& defect : duplicateInstances(devices)) json["defects"].append(defect);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    // A float's shortest text has at most 9 digits; 15 print such a double
    // back as that text (16 would show the double's binary remainder).
    builder["precision"] = 15;
    return Json::writeString(builder, json) + "\n";
}

// Repeats the device's cells on every line, unlike the table, so that each line can be filtered or
// sorted alone. A device without points leaves no line.
std::string discoveryCsv(const std::vector<FoundDevice>& devices)
{
    std::string csv = "device,device_name,address,vendor_id,max_apdu,point,state,value,units,"
                      "units_name,name,problem,reliability,out_of_service\n";
    for (const FoundDevice& device : devices) {
        for (const PointReport& point : device.points) {
            const PointReading& reading = point.reading;
            const auto unitsName =
                reading.units ? bacnet::engineeringUnitsName(*reading.units) : std::nullopt;
            // The order must match the header text above, column by column; nothing checks it.
            // Unread values become empty fields, so an unknown out_of_service is not mistaken for
            // "false", but a missing name looks the same as an empty one.
            const Row cells = {std::to_string(device.iAm.deviceInstance),
                               device.name.value_or(""),
                               device.address.text(),
                               std::to_string(device.iAm.vendorId),
                               std::to_string(device.iAm.maxApdu),
                               std::to_string(point.instance),
                               verdictName(point.verdict),
                               reading.value ? shortestText(*reading.value) : "",
                               reading.units ? std::to_string(*reading.units) : "",
                               unitsName.value_or(""),
                               point.name.value_or(""),
                               point.problem,
                               reading.reliability ? bacnet::reliabilityName(*reading.reliability) : "",
                               reading.outOfService ? (*reading.outOfService ? "true" : "false") : ""};
            for (std::size_t i = 0; i < cells.size(); ++i)
                csv += (i == 0 ? "" : ",") + csvField(cells[i]);
            csv += "\n";
        }
    }
    return csv;
}

}  // namespace ktohost
