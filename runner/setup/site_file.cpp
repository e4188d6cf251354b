/*
 * Turns the JSON description of a run's devices into SiteDevice records. readSiteFile takes the
 * text through parsing and the top-level checks, hands each entry to siteDevice, and compares data
 * ids across entries itself. The checks throw UsageError with a prefix that grows on the way down,
 * from option and file to the entry's index, so a message points at its place. isSiteFile is a
 * separate, looser test that answers false where the file cannot be read or parsed.
 */
#include "site_file.h"

#include <map>
#include <set>

#include <json/reader.h>
#include <json/value.h>

#include "base/input_file.h"
#include "base/printable_text.h"
#include "command_line/runner_options.h"
#include "command_line/usage_error.h"

namespace ktohost {

namespace {

constexpr Json::ArrayIndex kMostDevices = 100000;

// "$schema" is accepted but not read here. Both sets are sorted, so the error for an unknown key
// lists the allowed ones in that order.
const std::set<std::string> kSiteKeys = {"$schema", "devices"};
const std::set<std::string> kDeviceKeys = {"data_id", "peer", "settings", "label"};

// The folder part of path with its slash ("sites/"), or "" for none.
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The added hint depends on the exact words of the InputFileError; if they change, the hint
// disappears without any error.
std::string fileText(const std::string& path, const std::string& name)
{
    try {
        return inputFileText(path);
    } catch (const InputFileError& error) {
        const std::string why = error.what();
        throw UsageError(name + (why == "is a directory" ? why + ", not a site file" : why));
    }
}

Json::Value parsedJson(const std::string& text, const std::string& name)
{
    // Caught before parsing, so that a blank file gets a message showing the expected form instead
    // of a parser error.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        throw UsageError(name + "is empty; a site file is a JSON object {\"devices\": [...]}");
    Json::Value features;
    Json::CharReaderBuilder::setDefaults(&features);
    features["failIfExtra"] = true;
    // Otherwise the last of two equal keys would silently win, for example a second "peer" in one
    // device.
    features["rejectDupKeys"] = true;
    Json::Value json;
    std::string errors;
    if (!parseInputJson(text, features, json, errors)) {
        while (!errors.empty() && errors.back() == '\n') errors.pop_back();
        throw UsageError(name + "not JSON: " + errors);
    }
    return json;
}

void refuseUnknownKeys(const Json::Value& object, const std::set<std::string>& known,
                       const std::string& where)
{
    for (const std::string& key : object.getMemberNames()) {
        if (known.count(key)) continue;
        std::string list;
        for (const std::string& name : known) list += (list.empty() ? "" : ", ") + ("\"" + name + "\"");
        throw UsageError(where + "unknown key \"" + key + "\"; the keys are " + list);
    }
}

// A missing key reads as null and would be reported as not a text, so siteDevice tests for
// presence first.
std::string text(const Json::Value& device, const char* key, const std::string& where)
{
    const Json::Value& value = device[key];
    if (!value.isString())
        throw UsageError(where + "\"" + key + "\" must be a text");
    return value.asString();
}

SiteDevice siteDevice(const Json::Value& entry, const std::string& folder, const std::string& where)
{
    if (!entry.isObject())
        throw UsageError(where + "must be an object with \"data_id\" and \"settings\"");
    refuseUnknownKeys(entry, kDeviceKeys, where);
    SiteDevice device;
    const Json::Value& dataId = entry["data_id"];
    // A missing id is null and fails here too. The test goes by value: 5.0 passes, while -1, 5.5
    // and "5" do not.
    if (!dataId.isIntegral() || !dataId.isUInt())
        throw UsageError(where + "\"data_id\" must be an integer 0..4294967295");
    device.dataId = dataId.asUInt();
    if (!entry.isMember("settings")) throw UsageError(where + "\"settings\" is missing");
    device.settings = text(entry, "settings", where);
    if (device.settings.empty()) throw UsageError(where + "\"settings\" is empty");
    // In "sites/a.json" the name "b.json" becomes "sites/b.json", which is still relative to the
    // working directory if the site path was.
    if (device.settings.front() != '/') device.settings = folder + device.settings;
    if (entry.isMember("peer")) {
        device.peer = text(entry, "peer", where);
        // Leaving the key out is what selects the simulator, so an empty text that is refused gets
        // a message saying so.
        if (const std::string problem = peerProblem(device.peer); !problem.empty())
            throw UsageError(where + "\"peer\" " +
                             (device.peer.empty() ? std::string("is empty; leave it out for the built-in simulator")
                                                  : problem));
    }
    if (entry.isMember("label")) {
        device.label = text(entry, "label", where);
        if (const auto problem = unprintableText(device.label))
            throw UsageError(where + "\"label\" " + *problem);
    }
    return device;
}

}  // namespace

Site readSiteFile(const std::string& path, const std::string& option)
{
    const std::string name = option + " " + path + ": ";
    const Json::Value json = parsedJson(fileText(path, name), name);
    if (!json.isObject()) throw UsageError(name + "not a JSON object {\"devices\": [...]}");
    refuseUnknownKeys(json, kSiteKeys, name);
    const Json::Value& devices = json["devices"];
    // A missing "devices" reads as null and ends up in this same error.
    if (!devices.isArray() || devices.empty() || devices.size() > kMostDevices)
        throw UsageError(name + "\"devices\" must be an array of 1.." + std::to_string(kMostDevices) +
                         " devices");

    Site site;
    site.file = path;
    const std::string folder = folderOf(path);
    // Remembers where each data id was first used. If entries 0 and 3 both have id 7, emplace
    // keeps index 0, and the error for devices[3] can name devices[0].
    std::map<unsigned int, Json::ArrayIndex> seen;
    for (Json::ArrayIndex index = 0; index < devices.size(); ++index) {
        const std::string where = name + "devices[" + std::to_string(index) + "]: ";
        SiteDevice device = siteDevice(devices[index], folder, where);
        const auto [first, added] = seen.emplace(device.dataId, index);
        if (!added)
            throw UsageError(where + "data id " + std::to_string(device.dataId) +
                             " is also that of devices[" + std::to_string(first->second) + "]");
        site.devices.push_back(std::move(device));
    }
    return site;
}

bool isSiteFile(const std::string& path)
{
    Json::Value json;
    std::string errors;
    try {
        // isObject() must come before isMember(), which may only be asked of an object or null.
        // True says nothing about the entries: "devices" need not even be an array here.
        return parseInputJson(inputFileText(path), Json::Value(), json, errors) && json.isObject() &&
               json.isMember("devices");
    } catch (const InputFileError&) {
        return false;
    }
}

}  // namespace ktohost
