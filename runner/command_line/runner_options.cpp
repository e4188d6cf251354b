/*
 * Declares ktohost's command line on a CLI11 app, binding each option to a field of RunnerOptions
 * together with its help text and, for some, a check of the value. The checks for text return an
 * empty string for a good value and otherwise the reason for refusing it, and several get that
 * reason by trying the real parser. Defaults are stored in the fields before parsing, so an option
 * that is not given leaves them as they are. Whether options go together is not checked here.
 */
#include "runner_options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "bacnet/device_address.h"
#include "cli/value_checks.h"
#include "commissioning/commissioning.h"
#include "desk_host/host_event.h"
#include "http_address.h"

namespace ktohost {

namespace {

// Also written out in the help of --max-failed-passes, which has to change with it.
constexpr unsigned int kDefaultFailedPassLimit = 3;

const char* const kDescription =
    "Loads the device plug-in as the host does, runs its devices against\n"
    "BACnet/IP devices and prints the plug-in's lines unchanged, with the host's\n"
    "side beside them on lines starting with \"host: \". Each device first gets\n"
    "the newest record of its history as its cache. Runs until SIGINT, SIGTERM\n"
    "or SIGHUP, or until every device stopped: each device stops on its own\n"
    "after --rounds rounds or once it failed --max-failed-passes passes in a\n"
    "row; then prints one summary line per device.";

std::string footer()
{
    // Put together at run time because the bacnet functions supply the fault kinds and their
    // explanations. The 10 s delay and the exit statuses are plain text here and have to be kept
    // in step by hand.
    return "One mode per command line: a run (the default), --discover, --check-settings\n"
           "FILE or --history-dump; an option that belongs to another mode is refused.\n"
           "\n"
           "Devices: --devices N reads one --peer (or, without one, N devices of the\n"
           "built-in simulator, one each); --site FILE names each device's data id,\n"
           "peer and settings (examples/site-three-probes.json).\n"
           "\n"
           "Simulator faults (--sim-fault [DATA_ID:]INSTANCE=KIND[:SECONDS], repeatable):\n"
           "the point INSTANCE of the built-in simulator's device that device DATA_ID\n"
           "reads, or of every device; KIND is one of\n" + bacnet::faultKindsHelp() +
           ";\nSECONDS is how long the fault lasts after the start (default: until the\n"
           "end). A delay holds each answer back 10 s; non-real answers an Unsigned;\n" +
           bacnet::pointStateFaultHelp() + "\n"
           "\n"
           "Exit status: 0 when stopped by a signal or after --rounds, 1 on an error\n"
           "or when a device stopped on --max-failed-passes, 2 on a usage error, 130\n"
           "when a second SIGINT forced the end of a stop.";
}

}  // namespace

std::string peerProblem(const std::string& text)
{
    // The special forms are sorted out first, so that each gets a message of its own; only what
    // remains goes to the address parser.
    if (text.empty()) return "is empty; leave --peer out to use the built-in simulator";
    // device:INSTANCE is not an address but something to look for by Who-Is, so it has its own
    // check and does not reach parseDeviceAddress.
    if (namesDeviceInstance(text)) return deviceInstanceProblem(text);
    // A bracket opens an IPv6 address with a port, as in [::1]:47808.
    if (text[0] == '[')
        return "\"" + text + "\" is an IPv6 address; BACnet/IP here runs over IPv4: give an "
               "IPv4 address or a host name, as HOST:PORT";
    try {
        // Parsed only to see whether it throws; the result is dropped. An exception other than
        // std::invalid_argument is not turned into a message but passes on to the caller.
        bacnet::parseDeviceAddress(text);
        return std::string();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
}

namespace {

std::string httpProblem(const std::string& text)
{
    std::string problem;
    // Only the message is wanted here, so the parsed address is dropped.
    web::parseHttpAddress(text, problem);
    return problem;
}

std::string eventsKindsProblem(const std::string& text)
{
    if (kindsNamed(text)) return std::string();
    std::string kinds;
    // Counts up from 0 until kindName answers "unknown", so a new kind shows up in the message by
    // itself. This needs the kinds to be numbered from 0 without a gap: the list would end at the
    // first number that has no name.
    for (int i = 0; std::string(kindName(static_cast<HostEvent::Kind>(i))) != "unknown"; ++i)
        kinds += std::string(i ? ", " : "") + kindName(static_cast<HostEvent::Kind>(i));
    return "\"" + text + "\" is not a comma-separated list of event kinds: " + kinds;
}

std::string faultProblem(const std::string& text)
{
    try {
        // The same parser as in the callback of --sim-fault, so the check and the conversion agree
        // on what a fault setting is.
        bacnet::parsePointFaultSetting(text);
        return std::string();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
}

}  // namespace

// A limit given on the command line wins. Without one, --rounds 10 gives 3, and a run without a
// number of rounds gives 0, which stands for no limit.
unsigned int RunnerOptions::failedPassLimit() const
{
    if (maxFailedPasses) return *maxFailedPasses;
    return rounds > 0 ? kDefaultFailedPassLimit : 0;
}

// The app keeps references to the fields of options, and the --sim-fault callback one to options
// itself, so options must stay alive and in place until parsing is over.
void addRunnerOptions(CLI::App& app, RunnerOptions& options, const std::string& defaultPlugin,
                      const std::string& defaultSettings)
{
    // Set before the options are bound; CLI11 writes to a field only when its option is given.
    options.plugin = defaultPlugin;
    options.settings = defaultSettings;
    app.description(kDescription);
    app.footer(footer());

    app.add_option("--plugin", options.plugin, "the plug-in to load (default: the one beside ktohost, see the last line)")
        ->type_name("PATH");
    app.add_option("--devices", options.devices, "how many devices to run, 1..100000 (default 1)")
        ->type_name("N")
        ->check(kto::wholeNumberIn(1, 100000));
    // The upper bound is the largest 32-bit number, matching the width of the data id in a record.
    app.add_option("--data-id", options.firstDataId,
                   "data id of the first device; the others count up (default 1)")
        ->type_name("FIRST")
        ->check(kto::wholeNumberIn(0, 0xFFFFFFFFULL));
    // Can be given several times; the check then looks at each value separately, so one bad
    // address is enough to refuse the command line.
    app.add_option("--peer", options.peers,
                                "the BACnet/IP device to read, IPv4, HOST:PORT/NET:MAC for one "
                                "behind a router, or device:INSTANCE to find it by Who-Is "
                                "(default: the built-in simulator on a free loopback port); with "
                                "--discover, repeatable")
        ->type_name("HOST:PORT")
        ->check(kto::checkedBy(peerProblem));
    app.add_option("--apdu-timeout", options.apduTimeoutMs,
                   "how long each request waits for its answer, 1..600000 (default 3000)")
        ->type_name("MS")
        ->check(kto::wholeNumberIn(1, 600000));
    app.add_option("--settings", options.settings,
                   "the devices' settings, a JSON object (default: examples/settings-mode5.json, "
                   "or -mode3, -mode1, whichever exists)")
        ->type_name("FILE");
    app.add_option("--site", options.site,
                   "run the devices the site FILE names: an object whose \"devices\" each "
                   "have a \"data_id\" and \"settings\" FILE, and may have a \"peer\" and a "
                   "\"label\" (examples/site-three-probes.json)")
        ->type_name("FILE");
    // 0 is both the default and the sign for running without end, and failedPassLimit relies on it
    // to tell the two kinds of run apart.
    app.add_option("--rounds", options.rounds,
                   "stop after N complete rounds per device; 0 runs until interrupted (default 0)")
        ->type_name("N")
        ->check(kto::wholeNumberIn(0, 1000000000));
    // Starts at 1, so the 0 that failedPassLimit returns for no limit cannot be asked for here.
    // Without the option the field stays unset, which is how failedPassLimit knows to choose a
    // default itself.
    app.add_option("--max-failed-passes", options.maxFailedPasses,
                   "stop a device once it failed K passes in a row; the run then exits with "
                   "status 1 (default: 3 with --rounds, else no limit)")
        ->type_name("K")
        ->check(kto::wholeNumberIn(1, 1000000000));
    app.add_option("--history", options.history,
                   "SQLite file of the device history and cache (default ./ktohost-history.db)")
        ->type_name("FILE");
    app.add_option("--sim-at", options.simulatorAt,
                   "the built-in simulator serves the values of that moment instead of running time")
        ->type_name("SECONDS")
        ->check(kto::realNumber());
    // Uses a callback because the texts have to be converted into faults before they are stored.
    // CLI11 runs the check before the callback, so a malformed text is refused with the message of
    // faultProblem and does not reach the conversion.
    app.add_option_function<std::vector<std::string>>(
           "--sim-fault",
           [&options](const std::vector<std::string>& texts) {
               for (const auto& text : texts)
                   options.simulatorFaults.push_back(bacnet::parsePointFaultSetting(text));
           },
           "give a point of the built-in simulator a fault (see below)")
        ->type_name("[DATA_ID:]INSTANCE=KIND[:SECONDS]")
        ->check(kto::checkedBy(faultProblem));
    app.add_flag("--quiet", options.quiet,
                 "print the plug-in's lines, and of the host's only its failures and the summary");
    app.add_option("--events", options.events,
                   "write every host event to FILE, one JSON object per line")
        ->type_name("FILE");
    app.add_option("--events-kinds", options.eventsKinds,
                   "with --events: only events of these kinds, e.g. record-sent,exchange-failed")
        ->type_name("K1,K2")
        ->check(kto::checkedBy(eventsKindsProblem));
    app.add_option("--http", options.http,
                   "serve the live page of the devices, their history and /metrics on PORT of "
                   "127.0.0.1, or on ADDR:PORT (0: a free port)")
        ->type_name("[ADDR:]PORT")
        ->check(kto::checkedBy(httpProblem));
    app.add_flag("--round-trips-per-device", options.roundTripsPerDevice,
                 "with --http: /metrics gives the exchanges' round-trip histogram per device, "
                 "not one for the run");
    app.add_flag("--history-dump", options.historyDump, "print the rows stored in --history and exit");
    app.add_flag("--csv", options.csv,
                 "with --history-dump: print the rows as CSV; with --discover: the devices and "
                 "points");
}

std::string defaultSettingsFile(const std::string& examplesDir)
{
    // The order is the preference: with the files for modes 3 and 1 present, the one for mode 3 is
    // taken. A file that exists but cannot be read is passed over like a missing one, and the
    // result is empty when none of the three can be read.
    for (const char* mode : {"5", "3", "1"}) {
        const std::string path = examplesDir + "/settings-mode" + mode + ".json";
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return std::string();
}

}  // namespace ktohost
