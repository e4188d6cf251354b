#pragma once

#include <string>
#include <vector>

#include "setup/run_devices.h"

namespace ktohost {

// Where a run's settings would draw warnings from ktohost --check-settings:
// one host line per settings file that does (checked for the first device
// that uses it), naming the count and the command that tells what they
// are. siteFile is the run's --site, or empty; iniDir the --ini given, or
// empty; examplesIniDir the examples' signal files, for the check's words.
std::vector<std::string> settingsWarningLines(const std::vector<RunDevice>& devices,
                                              const std::string& siteFile,
                                              const std::string& iniDir,
                                              const std::string& examplesIniDir);

}  // namespace ktohost
