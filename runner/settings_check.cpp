/*
 * Checks one settings text the way the plug-in would read it and gathers findings as lines and
 * warnings in a Report. A lenient parse comes first; only when it succeeds is the text parsed
 * again under stricter rules, the mode worked out and that mode's own settings checked. A value of
 * a type JsonCpp cannot convert throws, and this ends the check with a warning while keeping what
 * was found before. The file check only reads the bytes and hands them on; every path ends in
 * finished, which settles the outcome.
 */
#include "settings_check.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <json/reader.h>

#include "settings_check/report.h"

namespace ktohost {

namespace {

using settings_check::describe;
using settings_check::quoted;
using settings_check::Report;

// The desk runner reads settings with JsonCpp's default reader: comments
// allowed, text after the value and repeated keys passed over.
bool parse(const std::string& json, const Json::Value& features, Json::Value& root,
           std::string& errors)
{
    Json::CharReaderBuilder builder;
    builder.settings_ = features;
    // newCharReader hands over ownership, so the unique_ptr frees the reader on every return.
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(json.data(), json.data() + json.size(), &root, &errors);
}

// Builds a fresh set on each call, so a strict flag set for one parse does not carry over into the
// next.
Json::Value defaultFeatures()
{
    Json::Value features;
    Json::CharReaderBuilder::setDefaults(&features);
    return features;
}

// Without a newline, find gives npos and substr keeps the whole text. A text that starts with a
// newline would give an empty line, so it is returned whole instead.
std::string firstLine(const std::string& text)
{
    const std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? text : line;
}

// What a strict reading finds that the default reading passes over.
void warnLenientParse(Report& report, const std::string& json)
{
    // Only the success of these two parses matters; the value read into root is thrown away.
    Json::Value root;
    std::string errors;
    Json::Value features = defaultFeatures();
    features["failIfExtra"] = true;
    if (!parse(json, features, root, errors))
        report.warn("text after the JSON value is ignored: " + firstLine(errors));
    // Back to the defaults first: with failIfExtra still set, text after the value would be
    // reported a second time as a repeated key.
    features = defaultFeatures();
    features["rejectDupKeys"] = true;
    if (!parse(json, features, root, errors))
        report.warn("a key is given twice in one object, the last one counts: " + firstLine(errors));
}

// The mode as the plug-in reads it; its first InitSetting starts from mode 1.
int readMode(Report& report, const Json::Value& settings)
{
    // The const operator[] gives null for an absent key and adds nothing, so a missing
    // "appSetting" and one written as null are treated alike. On an array or a plain number it
    // throws, which checkSettingsText catches.
    const Json::Value& appSetting = settings["appSetting"];
    if (appSetting.isNull()) {
        report.line("mode 1: there is no \"appSetting\", so the mode stays 1");
        return 1;
    }
    if (!appSetting.isObject()) {
        report.line("mode 1: \"appSetting\" is not an object, so the mode stays 1");
        report.warn("\"appSetting\" is " + describe(appSetting) + ", not an object: ignored");
        return 1;
    }
    settings_check::warnUnknownKeys(report, appSetting, "\"appSetting\"", {"b_mode"});
    const Json::Value& mode = appSetting["b_mode"];
    if (mode.isNull()) {
        report.line("mode 1: \"appSetting\" has no \"b_mode\", so the mode stays 1");
        return 1;
    }
    // asString also converts numbers, so 3 and "3" both become the text 3. It throws for an array
    // or an object.
    const std::string text = mode.asString();
    const auto reading = settings_check::readInteger(text);
    const int value = static_cast<int>(reading.value);
    report.line("mode " + std::to_string(value) + ": \"b_mode\" is " + describe(mode) +
                ", read as the integer " + std::to_string(value));
    // A problem in the text does not stop the check: the integer that was read still picks the
    // mode.
    if (!reading.problem.empty())
        report.warn("\"b_mode\" " + quoted(text) + " " + reading.problem);
    return value;
}

// Each mode has its own source of rules, so only the part belonging to the given mode is examined.
// An unknown mode is no error, but it draws a warning.
void checkMode(Report& report, const Json::Value& settings, int mode,
               const SettingsCheckOptions& options)
{
    switch (mode) {
    case 1:
        if (settings.isMember("thresholdSetting"))
            report.warn("\"thresholdSetting\" is not read in mode 1: ignored");
        settings_check::checkSignalFile(report, options.iniDir, options.dataId, options.deviceType);
        return;
    case 3:
        settings_check::checkAlarmIds(report, settings, options.dataId);
        return;
    case 5:
        settings_check::checkThresholdRules(report, settings);
        return;
    default:
        report.line("mode " + std::to_string(mode) + " loads nothing and evaluates nothing");
        report.warn("mode " + std::to_string(mode) +
                    " selects no evaluation: rounds send and save the record but check no alarm "
                    "(modes 1, 3 and 5 have a meaning)");
    }
}

// Only Clean gives way to warnings: Clean with two warnings becomes Warnings, while NotJson stays
// NotJson whatever was gathered.
SettingsCheck finished(Report report, SettingsCheck::Outcome outcome)
{
    SettingsCheck check;
    check.lines = std::move(report.lines);
    check.warnings = std::move(report.warnings);
    check.outcome = outcome == SettingsCheck::Outcome::Clean && !check.warnings.empty()
                        ? SettingsCheck::Outcome::Warnings
                        : outcome;
    return check;
}

}  // namespace

std::string SettingsCheck::text() const
{
    std::ostringstream out;
    for (const std::string& line : lines) out << line << "\n";
    for (const std::string& warning : warnings) out << "warning: " << warning << "\n";
    // Nothing was checked in this case, so a closing "no warnings" would mislead.
    if (outcome == Outcome::NotJson) return out.str();
    if (warnings.empty())
        out << "no warnings\n";
    else
        out << warnings.size() << (warnings.size() == 1 ? " warning\n" : " warnings\n");
    return out.str();
}

SettingsCheck checkSettingsText(const std::string& json, const SettingsCheckOptions& options)
{
    Report report;
    Json::Value settings;
    std::string errors;
    if (!parse(json, defaultFeatures(), settings, errors)) {
        report.line("not JSON: " + firstLine(errors));
        return finished(std::move(report), SettingsCheck::Outcome::NotJson);
    }
    warnLenientParse(report, json);
    try {
        // A bare null passes without a warning: it has no "appSetting", so readMode settles on
        // mode 1.
        if (!settings.isObject() && !settings.isNull())
            report.warn("the settings are " + describe(settings) + ", not an object");
        const int mode = readMode(report, settings);
        if (settings.isObject())
            settings_check::warnUnknownKeys(report, settings, "settings",
                                            {"appSetting", "thresholdSetting"});
        checkMode(report, settings, mode, options);
    } catch (const std::exception& error) {
        // Lines gathered before the throw stay in the report, and this warning turns the Clean
        // below into Warnings.
        report.warn("the plug-in's InitSetting fails here and the host's InitSetting is not "
                    "called: " + firstLine(error.what()));
    }
    return finished(std::move(report), SettingsCheck::Outcome::Clean);
}

SettingsCheck checkSettingsFile(const std::string& path, const SettingsCheckOptions& options)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Report report;
        report.line("cannot read " + path);
        // An unreadable file shares the outcome of a broken text; only the line tells them apart.
        return finished(std::move(report), SettingsCheck::Outcome::NotJson);
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return checkSettingsText(content, options);
}

}  // namespace ktohost
