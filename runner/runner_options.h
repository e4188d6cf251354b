#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ktohost {

// What the command line asks for.
struct RunnerOptions {
    std::string plugin;
    unsigned int devices = 1;
    unsigned int firstDataId = 1;
    std::string peer;  // empty: the built-in simulator
    unsigned int apduTimeoutMs = 3000;
    std::string settings;
    unsigned int rounds = 0;
    std::string history = "./ktohost-history.db";
    std::optional<double> simulatorAt;
    bool help = false;
};

class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

extern const char* const kUsage;

// Throws UsageError naming the option at fault. defaultPlugin and
// defaultSettings fill what the command line leaves out.
RunnerOptions parseRunnerOptions(const std::vector<std::string>& args,
                                 const std::string& defaultPlugin,
                                 const std::string& defaultSettings);

// The first of examplesDir/settings-mode5.json, -mode3, -mode1 that exists,
// or empty.
std::string defaultSettingsFile(const std::string& examplesDir);

}  // namespace ktohost
