#pragma once

#include <string>
#include <vector>

#include <json/value.h>

// What the parts of the settings check share: the lines and warnings being
// collected, and how settings values are named in them.
namespace ktohost::settings_check {

struct Report {
    std::vector<std::string> lines;
    std::vector<std::string> warnings;

    void line(const std::string& text) { lines.push_back(text); }
    void warn(const std::string& text) { warnings.push_back(text); }
};

// A number as the plug-in's lines print it: at most six significant digits.
std::string numberText(double value);
// "\"key\"" quoted as in the file, with what is not printable escaped.
std::string quoted(const std::string& text);
// "the text \"5\"", "the number 5", "true", "null", "an array", "an object".
std::string describe(const Json::Value& value);

// What the plug-in makes of a text, with its own readers (SettingsInteger
// for integers, atof for reals), and a warning's words when that is not
// what the text says: "reads as 0", "reads as 12: the text after \"12\" is
// ignored", "reads as 2147483647, the largest integer the plug-in takes:
// the number is out of its range".
struct NumberReading {
    double value = 0.0;
    std::string problem;  // empty when the whole text is the number
};
NumberReading readInteger(const std::string& text);
NumberReading readReal(const std::string& text);

// Warns about each member of object whose name is not among known: with the
// key of the other mode when it is one of those, else the nearest known key
// when one is close.
void warnUnknownKeys(Report& report, const Json::Value& object, const std::string& where,
                     const std::vector<std::string>& known,
                     const std::vector<std::string>& otherModeKeys = {},
                     const std::string& otherMode = "");

void checkThresholdRules(Report& report, const Json::Value& settings);
void checkAlarmIds(Report& report, const Json::Value& settings, unsigned int dataId);
void checkSignalFile(Report& report, const std::string& iniDir,
                     const std::string& examplesIniDir, unsigned int dataId,
                     const std::string& deviceType);

}  // namespace ktohost::settings_check
