#pragma once

#include <cstddef>
#include <string>
#include <vector>

// ktohost --check-settings: reads a settings file as the plug-in reads the
// settings it is given and tells in plain words what the plug-in will do
// with it, with a warning for everything it passes over without a word.
namespace ktohost {

struct SettingsCheckOptions {
    // Where the plug-in's "./ini/" is, for the signal file of mode 1.
    std::string iniDir = "./ini";
    // The examples' folder of signal files, named in the warning about a
    // missing signal file; empty when it is not known.
    std::string examplesIniDir;
    unsigned int dataId = 1;
    std::string deviceType = "hzqr_tvkprobe3";
};

struct SettingsCheck {
    enum class Outcome { Clean = 0, Warnings = 1, CannotCheck = 2 };
    Outcome outcome = Outcome::Clean;
    // What the plug-in will do, one line each.
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
    // Why there is nothing to check (CannotCheck): "cannot be read: REASON",
    // "is a directory", "is empty", "not JSON: ..."; then lines and warnings
    // are empty.
    std::string failure;

    int exitStatus() const { return static_cast<int>(outcome); }
    // lines, then the warnings, then a closing line; empty for CannotCheck.
    std::string text() const;
};

SettingsCheck checkSettingsText(const std::string& json, const SettingsCheckOptions& options);
SettingsCheck checkSettingsFile(const std::string& path, const SettingsCheckOptions& options);

// How many warnings the check of the settings file gives (0 when the file
// cannot be checked at all): for a run that points at ktohost
// --check-settings when its settings draw some.
std::size_t settingsWarningCount(const std::string& path, const SettingsCheckOptions& options);

}  // namespace ktohost
