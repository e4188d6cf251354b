/*
 * Runs the settings check ahead of a run and reduces its result to a count and a command to repeat
 * it. A file without warnings adds no line, so an empty result means there is nothing to tell.
 */
#include "settings_warnings.h"

#include <set>

#include "commissioning/settings_check.h"

namespace ktohost {

std::vector<std::string> settingsWarningLines(const std::vector<RunDevice>& devices,
                                              const std::string& siteFile,
                                              const std::string& iniDir,
                                              const std::string& examplesIniDir)
{
    std::vector<std::string> lines;
    std::set<std::string> checked;
    for (const RunDevice& device : devices) {
        // A file is checked with the data id of the first device that names it; later devices
        // sharing it are skipped.
        if (!checked.insert(device.settingsFile).second) continue;
        SettingsCheckOptions options;
        if (!iniDir.empty()) options.iniDir = iniDir;
        options.examplesIniDir = examplesIniDir;
        options.dataId = device.dataId;
        const std::size_t count = checkSettingsFile(device.settingsFile, options).warnings.size();
        if (count == 0) continue;
        std::string command = "ktohost --check-settings ";
        if (siteFile.empty()) {
            command += device.settingsFile;
            // Data id 7 gives "--check-settings FILE --data-id 7"; with a site file the id is not
            // needed, as that check takes it from each entry.
            if (device.dataId != 1) command += " --data-id " + std::to_string(device.dataId);
        } else {
            command += siteFile;
        }
        if (!iniDir.empty()) command += " --ini " + iniDir;
        lines.push_back("settings " + device.settingsFile +
                        (siteFile.empty() ? std::string() : " of " + deviceName(device)) + " draw " +
                        std::to_string(count) + (count == 1 ? " warning" : " warnings") + "; `" +
                        command + "` tells which");
    }
    return lines;
}

}  // namespace ktohost
