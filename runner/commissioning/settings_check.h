#pragma once

#include <string>
#include <vector>

// ktohost --check-settings: reads a settings file as the plug-in reads the
// settings it is given and tells in plain words what the plug-in will do
// with it, with a warning for everything it passes over without a word.
namespace ktohost {

struct SettingsCheckOptions {
    // Where the plug-in's "./ini/" is, for the signal file of mode 1.
    std::string iniDir = "./ini";
    unsigned int dataId = 1;
    std::string deviceType = "hzqr_tvkprobe3";
};

struct SettingsCheck {
    enum class Outcome { Clean = 0, Warnings = 1, NotJson = 2 };
    Outcome outcome = Outcome::Clean;
    // What the plug-in will do, one line each.
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
    // Why the file could not be read; then lines and warnings are empty.
    std::string readError;

    int exitStatus() const { return static_cast<int>(outcome); }
    // lines, then the warnings, then a closing line.
    std::string text() const;
};

SettingsCheck checkSettingsText(const std::string& json, const SettingsCheckOptions& options);
// A file that cannot be read counts as not JSON, with readError set.
SettingsCheck checkSettingsFile(const std::string& path, const SettingsCheckOptions& options);

}  // namespace ktohost
