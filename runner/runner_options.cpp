/*
 * Turns the command line into RunnerOptions or throws UsageError saying what is wrong.
 * parseRunnerOptions starts from the defaults it is given, walks the arguments once, sends numeric
 * values through integerArgument or numberArgument, and then checks the rules that span several
 * options. Those checks wait for the end of the loop, so the order of the options does not matter.
 * defaultSettingsFile looks for a file that can serve as the default settings.
 */
#include "runner_options.h"

#include <unistd.h>

#include "whole_number.h"

namespace ktohost {

// Ranges and defaults are plain text here; the ones applied stand in parseRunnerOptions and in
// RunnerOptions, so a change there needs the same change here.
const char* const kUsage =
    "usage: ktohost [OPTION...]\n"
    "\n"
    "Loads the device plug-in as the host does, runs its devices against a\n"
    "BACnet/IP device and prints the plug-in's lines unchanged, with the host's\n"
    "side beside them on lines starting with \"host: \". Each device first gets\n"
    "the newest record of its history as its cache. Runs until SIGINT or\n"
    "SIGTERM, or until every device completed --rounds rounds.\n"
    "\n"
    "  --plugin PATH      the plug-in to load (default: the built hzqr_tvkprobe3.so)\n"
    "  --devices N        how many devices to run, 1..100000 (default 1)\n"
    "  --data-id FIRST    data id of the first device; the others count up (default 1)\n"
    "  --peer HOST:PORT   the BACnet/IP device to read (default: the built-in\n"
    "                     simulator on a free loopback port)\n"
    "  --apdu-timeout MS  how long each request waits for its answer, 1..600000\n"
    "                     (default 3000)\n"
    "  --settings FILE    the devices' settings, JSON (default: examples/settings-mode5.json,\n"
    "                     or -mode3, -mode1, whichever exists)\n"
    "  --rounds N         stop after N complete rounds per device; 0 runs until\n"
    "                     interrupted (default 0)\n"
    "  --history FILE     SQLite file of the device history and cache\n"
    "                     (default ./ktohost-history.db)\n"
    "  --sim-at SECONDS   the built-in simulator serves the values of that moment\n"
    "                     instead of running time\n"
    "  --help             show this text\n"
    "\n"
    "Exit status: 0 when stopped by a signal or after --rounds, 1 on an error,\n"
    "2 on a usage error.\n";

namespace {

// Accepts the text only when std::stoul consumes all of it and the result lies in low..high, both
// ends included. "12x" stops after two of three characters and is refused.
unsigned int integerArgument(const std::string& flag, const std::string& text, unsigned long low,
                             unsigned long high)
{
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        // std::stoul accepts a minus sign and wraps the value around, so a leading sign is refused
        // before it is called. The skipped call leaves used at 0, which the check below rejects.
        if (!text.empty() && text[0] != '-' && text[0] != '+') value = std::stoul(text, &used);
    } catch (const std::exception&) {
        // Text without digits and numbers too large for unsigned long both end here, and so get
        // the same message as a value out of range.
        used = 0;
    }
    if (used == 0 || used != text.size() || value < low || value > high)
        throw UsageError(flag + " needs an integer in " + std::to_string(low) + ".." +
                         std::to_string(high) + ", got \"" + text + "\"");
    // The cast loses nothing as long as high fits in unsigned int; the largest bound passed below
    // is 0xFFFFFFFF.
    return static_cast<unsigned int>(value);
}

double numberArgument(const std::string& flag, const std::string& text)
{
    const auto value = hostsim::WholeNumber(text);
    if (!value) throw UsageError(flag + " needs a number, got \"" + text + "\"");
    return *value;
}

}  // namespace

RunnerOptions parseRunnerOptions(const std::vector<std::string>& args,
                                 const std::string& defaultPlugin,
                                 const std::string& defaultSettings)
{
    RunnerOptions options;
    options.plugin = defaultPlugin;
    options.settings = defaultSettings;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            continue;
        }
        // Takes the argument after the flag and moves i onto it, so the loop does not read it as
        // an option. Call it once per option at most; flag still refers to the option itself,
        // which keeps error messages right.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(flag + " needs a value");
            return args[++i];
        };
        if (flag == "--plugin") {
            options.plugin = value();
        } else if (flag == "--devices") {
            options.devices = integerArgument(flag, value(), 1, 100000);
        } else if (flag == "--data-id") {
            options.firstDataId = integerArgument(flag, value(), 0, 0xFFFFFFFFUL);
        } else if (flag == "--peer") {
            options.peer = value();
        } else if (flag == "--apdu-timeout") {
            options.apduTimeoutMs = integerArgument(flag, value(), 1, 600000);
        } else if (flag == "--settings") {
            options.settings = value();
        } else if (flag == "--rounds") {
            options.rounds = integerArgument(flag, value(), 0, 1000000000UL);
        } else if (flag == "--history") {
            options.history = value();
        } else if (flag == "--sim-at") {
            options.simulatorAt = numberArgument(flag, value());
        } else {
            throw UsageError("unknown option \"" + flag + "\"");
        }
    }
    // The last id is firstDataId + devices - 1. With 2 devices the highest first id allowed is
    // 0xFFFFFFFE; the test subtracts from the maximum so that no sum can overflow.
    if (options.firstDataId > 0xFFFFFFFFUL - options.devices + 1)
        throw UsageError("--data-id: the last device's data id would not fit in 32 bits");
    if (options.simulatorAt && !options.peer.empty())
        throw UsageError("--sim-at applies to the built-in simulator only, not with --peer");
    // Reached with an empty path when defaultSettings is empty and no --settings replaced it.
    if (options.settings.empty())
        throw UsageError("no settings: pass --settings FILE");
    return options;
}

std::string defaultSettingsFile(const std::string& examplesDir)
{
    for (const char* mode : {"5", "3", "1"}) {
        const std::string path = examplesDir + "/settings-mode" + mode + ".json";
        // Tests for read permission, not just existence, so an unreadable mode 5 file is passed
        // over for mode 3.
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return std::string();
}

}  // namespace ktohost
