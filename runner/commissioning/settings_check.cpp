/*
 * Checks a settings text and gathers plain lines and warnings in a Report. The text is first
 * parsed with the default features; if that fails, the result is CannotCheck. Stricter parses then
 * look for what the default one tolerates, the mode is read from "appSetting", and the mode
 * decides which further check runs. finished turns the Report into a SettingsCheck whose outcome
 * depends only on whether there are warnings.
 */
#include "settings_check.h"

#include <sstream>

#include <json/reader.h>

#include "base/input_file.h"
#include "settings_check/report.h"

namespace ktohost {

namespace {

using settings_check::describe;
using settings_check::quoted;
using settings_check::Report;

// JsonCpp's default reader, as a host hands its settings to the plug-in:
// comments allowed, text after the value and repeated keys passed over.
// (ktohost --settings also refuses text after the value and a value that
// is not an object; both are warnings here.)
// Nested no deeper than any input of ktohost (see parseInputJson).
bool parse(const std::string& json, const Json::Value& features, Json::Value& root,
           std::string& errors)
{
    return parseInputJson(json, features, root, errors);
}

Json::Value defaultFeatures()
{
    Json::Value features;
    Json::CharReaderBuilder::setDefaults(&features);
    return features;
}

// A reader's message on one line: "* Line 2, Column 1: Missing ',' ...".
std::string oneLine(const std::string& text)
{
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() != ' ') line += ':';
            c = ' ';
        }
        if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
        line += c;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == ':')) line.pop_back();
    return line;
}

// True when json has a // or /* comment outside its strings. JsonCpp's
// reader skips comments inside objects whatever its features say.
bool hasComment(const std::string& json)
{
    bool inString = false;
    // The bound keeps json[i + 1] inside the text and also holds for an empty one; a comment needs
    // two characters, so the last cannot start one.
    for (std::size_t i = 0; i + 1 < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string and a // after it is
            // not taken for a comment.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '/' && (json[i + 1] == '/' || json[i + 1] == '*')) {
            return true;
        }
    }
    return false;
}

// What a strict reading finds that the default reading passes over.
void warnLenientParse(Report& report, const std::string& json)
{
    // Only a place for the parses to write to; the values that count come from the caller's own
    // parse.
    Json::Value root;
    std::string errors;
    if (hasComment(json))
        report.warn("comments are not JSON: this reader skips them, an editor or a stricter "
                    "reader refuses the file");
    // Each pass starts from fresh defaults and tightens one feature. The text has already passed
    // with the defaults, so a failure points to that feature alone: {"a":1,} fails only in the
    // pass without trailing commas.
    Json::Value features = defaultFeatures();
    features["failIfExtra"] = true;
    if (!parse(json, features, root, errors))
        report.warn("text after the JSON value: ktohost --settings refuses the file, a reader "
                    "that stops after the first value ignores the text: " + oneLine(errors));
    features = defaultFeatures();
    features["allowTrailingCommas"] = false;
    if (!parse(json, features, root, errors))
        report.warn("a comma after the last member or element is not JSON: this reader passes "
                    "over it, an editor or a stricter reader refuses the file: " + oneLine(errors));
    features = defaultFeatures();
    features["rejectDupKeys"] = true;
    if (!parse(json, features, root, errors))
        report.warn("a key is given twice in one object, the last one counts: " + oneLine(errors));
}

// The mode as the plug-in reads it; its first InitSetting starts from mode 1.
int readMode(Report& report, const Json::Value& settings)
{
    // On null settings the lookup gives null, and the mode stays 1. On an array or a plain value
    // JsonCpp throws, which checkSettingsText turns into a warning.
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
    // Numbers and strings both go through text, so 3 and "3" give the same mode. An array or
    // object cannot be converted and throws.
    const std::string text = mode.asString();
    const auto reading = settings_check::readInteger(text);
    const int value = static_cast<int>(reading.value);
    report.line("mode " + std::to_string(value) + ": \"b_mode\" is " + describe(mode) +
                ", read as the integer " + std::to_string(value));
    // A problem does not stop the check: it goes on with the integer that was read.
    if (!reading.problem.empty())
        report.warn("\"b_mode\" " + quoted(text) + " " + reading.problem);
    return value;
}

// Only the source that the mode uses is checked: the signal file for 1, the alarm ids for 3, the
// threshold rules for 5.
void checkMode(Report& report, const Json::Value& settings, int mode,
               const SettingsCheckOptions& options)
{
    switch (mode) {
    case 1:
        if (settings.isMember("thresholdSetting"))
            report.warn("\"thresholdSetting\" is not read in mode 1: ignored");
        settings_check::checkSignalFile(report, options.iniDir, options.examplesIniDir,
                                        options.dataId, options.deviceType);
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

// Leaves lines and warnings empty, so the warning count is 0 and text() gives nothing; the reason
// is only in failure.
SettingsCheck cannotCheck(const std::string& why)
{
    SettingsCheck check;
    check.outcome = SettingsCheck::Outcome::CannotCheck;
    check.failure = why;
    return check;
}

SettingsCheck finished(Report report)
{
    SettingsCheck check;
    check.lines = std::move(report.lines);
    check.warnings = std::move(report.warnings);
    // Asks check.warnings, not report.warnings, which has just been moved from.
    check.outcome = check.warnings.empty() ? SettingsCheck::Outcome::Clean
                                           : SettingsCheck::Outcome::Warnings;
    return check;
}

}  // namespace

std::string SettingsCheck::text() const
{
    if (outcome == Outcome::CannotCheck) return std::string();
    std::ostringstream out;
    for (const std::string& line : lines) out << line << "\n";
    for (const std::string& warning : warnings) out << "warning: " << warning << "\n";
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
    // Tested before parsing, so that a blank file is called empty instead of drawing a syntax
    // error.
    if (json.find_first_not_of(" \t\r\n") == std::string::npos)
        return cannotCheck("is empty");
    if (!parse(json, defaultFeatures(), settings, errors))
        return cannotCheck("not JSON: " + oneLine(errors));
    warnLenientParse(report, json);
    // A throw in here becomes one more warning, and the lines gathered before it are kept. The
    // outcome is then Warnings, not CannotCheck.
    try {
        // A bare null passes without this warning and goes on as mode 1.
        if (!settings.isObject() && !settings.isNull())
            report.warn("the settings are " + describe(settings) +
                        ", not an object: ktohost --settings refuses them");
        const int mode = readMode(report, settings);
        if (settings.isObject())
            settings_check::warnUnknownKeys(report, settings, "settings",
                                            {"appSetting", "thresholdSetting"});
        checkMode(report, settings, mode, options);
    } catch (const std::exception& error) {
        report.warn("the plug-in's InitSetting fails here and the host's InitSetting is not "
                    "called: " + oneLine(error.what()));
    }
    return finished(std::move(report));
}

SettingsCheck checkSettingsFile(const std::string& path, const SettingsCheckOptions& options)
{
    // An unreadable file becomes CannotCheck with the reader's reason, so callers need not catch
    // InputFileError.
    try {
        return checkSettingsText(inputFileText(path), options);
    } catch (const InputFileError& error) {
        return cannotCheck(error.what());
    }
}

std::size_t settingsWarningCount(const std::string& path, const SettingsCheckOptions& options)
{
    return checkSettingsFile(path, options).warnings.size();
}

}  // namespace ktohost
