// ktohost: runs the device plug-in on a desk, as the host runs it on a field
// unit, against a BACnet/IP device or the built-in simulator.

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "base/point_name_reads.h"
#include "base/point_names.h"
#include "cli/tool_command_line.h"
#include "command_line/option_modes.h"
#include "command_line/runner_options.h"
#include "command_line/usage_error.h"
#include "commissioning/commissioning_options.h"
#include "desk_host/desk_host.h"
#include "desk_host/events_file.h"
#include "desk_host/host_lines.h"
#include "desk_host/output_watchdog.h"
#include "desk_host/standard_output.h"
#include "history/history_dump.h"
#include "history/history_store.h"
#include "history/history_target.h"
#include "http_address.h"
#include "live_page.h"
#include "setup/built_in_simulator.h"
#include "setup/install_layout.h"
#include "setup/open_file_limit.h"
#include "setup/run_devices.h"
#include "setup/run_end.h"
#include "setup/run_folder.h"
#include "setup/run_setup.h"
#include "setup/settings_file.h"
#include "setup/settings_warnings.h"
#include "setup/site_check.h"
#include "setup/site_file.h"
#include "setup/stop_signals.h"

namespace {

using ktohost::hostLine;
using ktohost::RunDevice;
using ktohost::RunnerOptions;

// A --peer device:INSTANCE of a run, or nothing.
std::optional<std::string> devicePeer(const RunnerOptions& options)
{
    // Only a single peer counts: with two or more, even if each names an instance, the result is
    // nothing and runMode takes the run for a PeerRun.
    if (options.peers.size() == 1 && ktohost::namesDeviceInstance(options.peers.front()))
        return options.peers.front();
    return std::nullopt;
}

// The kind of run the --site and --peer values ask for.
ktohost::Mode runMode(const RunnerOptions& options)
{
    // --site is looked at first, so a site run stays one even when --peer is given too;
    // modeProblem is then asked about the options under that mode.
    if (!options.site.empty()) return ktohost::Mode::SiteRun;
    if (options.peers.empty()) return ktohost::Mode::SimulatorRun;
    return devicePeer(options) ? ktohost::Mode::WhoIsRun : ktohost::Mode::PeerRun;
}

// The inputs that --events must not write over.
std::vector<ktohost::GuardedFile> guardedInputs(const RunnerOptions& options)
{
    // Starts from the history's own files, then adds the two inputs named on the command line.
    // Each label carries its option and path, so a refusal can say which input is meant. A site
    // run uses siteInputs instead.
    std::vector<ktohost::GuardedFile> files = ktohost::historyFiles(options.history);
    files.push_back({"--settings " + options.settings, options.settings});
    files.push_back({"--plugin " + options.plugin, options.plugin});
    return files;
}

// The option whose file a refusal is about, when it is one of the files
// whose content ktohost reads ("--site site.json: ..."); empty otherwise.
std::string fileOptionOf(const std::string& refusal)
{
    // The space at the end of each name is part of the test: without it "--site-settings x" would
    // pass for --site. It is cut off again in the result, so "--site site.json: ..." gives
    // "--site".
    for (const char* option : {"--site ", "--settings "})
        if (refusal.rfind(option, 0) == 0) return std::string(option, std::strlen(option) - 1);
    return {};
}

// Returns the first problem found, or an empty string when there is none. The checks go from those
// that hold for every mode to those of a plain run, with an early return for each mode that the
// later ones do not concern.
std::string usageProblem(const CLI::App& app, const RunnerOptions& options,
                         const ktohost::CommissioningOptions& commissioning)
{
    if (std::string problem = ktohost::modeProblem(app, runMode(options)); !problem.empty())
        return problem;
    // The ids run from firstDataId upwards, one per device. With 3 devices the highest first id
    // allowed is 0xFFFFFFFD, which gives the last device 0xFFFFFFFF. Subtracting on the right
    // keeps the comparison free of a sum that could pass 32 bits.
    if (options.firstDataId > 0xFFFFFFFFUL - options.devices + 1)
        return "--data-id: the last device's data id would not fit in 32 bits";
    if (options.csv && commissioning.json) return "--json and --csv: choose one";
    if (!options.eventsKinds.empty() && options.events.empty())
        return "--events-kinds goes with --events FILE";
    if (options.roundTripsPerDevice && options.http.empty())
        return "--round-trips-per-device goes with --http";
    if (!commissioning.request.siteSettings.empty() && commissioning.request.emitSite.empty())
        return "--site-settings goes with --emit-site";
    // These modes do not start the devices, so they need neither a settings file nor a usable
    // --events file and leave before those are asked for.
    if (!commissioning.checkSettings.empty() || commissioning.discover || options.historyDump ||
        !commissioning.readBdt.empty() || !commissioning.readFdt.empty())
        return std::string();
    // A site file's devices are checked once it is read.
    if (!options.site.empty()) return std::string();
    if (options.peers.size() > 1)
        return "--peer: a run reads one device; more than one only with --discover";
    if (devicePeer(options)) {
        // Works on a copy, as request.peers is otherwise filled only for --discover. The result of
        // discoveryOptions is dropped: it is called for the exception it throws when the lookup
        // options do not fit together, so that this shows before the run begins.
        ktohost::DiscoverRequest lookup = commissioning.request;
        lookup.peers = options.peers;
        try {
            ktohost::discoveryOptions(lookup);
        } catch (const ktohost::CommissioningUsageError& error) {
            return error.what();
        }
    }
    // addRunnerOptions was handed the default settings file of the layout, so this is empty only
    // when neither that nor the command line supplied one.
    if (options.settings.empty()) return "--settings: no settings file found; pass --settings FILE";
    if (!options.events.empty()) {
        // Covers runs without --site only; run() makes the same check for a site run, against the
        // files that the site names.
        if (const auto why = ktohost::EventsFile::refusal(options.events, guardedInputs(options)))
            return "--events " + options.events + ": " + *why;
    }
    return std::string();
}

// Puts the option and path in front of the loader's own message, since main prints the text of an
// exception as it is.
ktohost::PluginLibrary loadPlugin(const std::string& path)
{
    try {
        return ktohost::PluginLibrary(path);
    } catch (const std::exception& error) {
        throw std::runtime_error("--plugin " + path + ": " + error.what());
    }
}

// The history store's errors read "history PATH: ...": they name the option.
std::unique_ptr<ktohost::HistoryStore> openHistory(const std::string& path)
{
    // Only HistoryError is reworded. Another exception, such as a failed allocation, passes
    // through with its own text.
    try {
        return std::make_unique<ktohost::HistoryStore>(path);
    } catch (const ktohost::HistoryError& error) {
        throw std::runtime_error(std::string("--") + error.what());
    }
}


// The line that says why the run ended, and its exit status: 1 when a
// device stopped on the failed-pass limit or a history save failed.
int reportEnd(const RunnerOptions& options, int signal, const ktohost::DeskHost& host)
{
    using Stop = ktohost::DeviceSummary::Stop;
    // run() calls this after host.stop(), so the summaries are those of devices that no longer
    // work.
    const auto summaries = host.summaries();
    int status = kto::kExitOk;
    // A signal is an ordinary end and leaves the status at kExitOk. The failed-pass limit is
    // looked at only in the other branch, while failed saves count in both.
    if (signal) {
        hostLine(std::string("stopped by SIG") + sigabbrev_np(signal));
    } else {
        // Without a signal the host ended by itself: its devices finished their rounds or ran into
        // the failed-pass limit, and the line must tell these apart.
        std::size_t done = 0;
        std::vector<unsigned int> failed;
        for (const auto& summary : summaries) {
            if (summary.stop == Stop::RoundsDone) ++done;
            if (summary.stop == Stop::FailedPassLimit) failed.push_back(summary.dataId);
        }
        std::string line;
        if (failed.empty()) {
            line = "every device completed " + std::to_string(options.rounds) + " round(s); stopped";
        } else {
            // Keeps the line short when many devices fail: with 12 failed ones it lists ten ids
            // and ends in "and 2 more".
            constexpr std::size_t kNamed = 10;
            std::string ids;
            for (std::size_t i = 0; i < failed.size() && i < kNamed; ++i)
                ids += (i ? ", " : "") + std::to_string(failed[i]);
            if (failed.size() > kNamed) ids += " and " + std::to_string(failed.size() - kNamed) + " more";
            const std::string limit = " failed " + std::to_string(options.failedPassLimit()) +
                                      " pass(es) in a row; stopped";
            line = (failed.size() == 1 ? "device " : "devices ") + ids + limit;
            // Said only in a mixed end. When no device failed, the line above already speaks for
            // all of them.
            if (done > 0)
                line += "; " + std::to_string(done) + " completed " + std::to_string(options.rounds) +
                        " round(s)";
            status = kto::kExitFailure;
        }
        hostLine(line);
    }
    for (const auto& summary : summaries) {
        hostLine(ktohost::summaryText(summary));
        // Set after the end line, so a failed save turns even a run stopped by a signal, or one
        // with all rounds done, into a failure.
        if (summary.failedSaves > 0) status = kto::kExitFailure;
    }
    return status;
}

// The live page of --http, listening; nothing without --http. Its address
// is printed even with --quiet: it is how the page is found.
std::unique_ptr<ktohost::web::LivePage> startPage(
    const RunnerOptions& options, const std::vector<RunDevice>& devices,
    const std::map<std::string, Json::Value>& settings)
{
    if (options.http.empty()) return nullptr;
    std::string problem;
    const auto address = *ktohost::web::parseHttpAddress(options.http, problem);
    ktohost::web::WebServerConfig config;
    config.address = address.host;
    config.port = address.port;
    // Links are followed first, so that the page looks for the -wal, -shm and -journal where
    // SQLite keeps them, beside the real file.
    config.historyPath = ktohost::absolutePath(ktohost::historyTarget(options.history));
    // Each device gets the settings of its own file; at() throws if readSettings left one out,
    // where operator[] would need a map that can be changed.
    for (const RunDevice& device : devices)
        config.settings.add(device.dataId, device.settingsFile, settings.at(device.settingsFile));
    // An empty result is no error: the page is still served, and the warning tells what it will
    // lack.
    config.chartLibrary = ktohost::findChartLibrary(ktohost::executableDir(), KTOHOST_INSTALLED_JAVASCRIPT);
    if (config.chartLibrary.empty())
        hostLine(std::string("warning: the live page's chart library (Debian package libjs-chart.js, ") +
                 ktohost::kChartLibraryFile + " under /usr/share/javascript) is not installed: the page "
                 "draws no history chart");
    auto page = std::make_unique<ktohost::web::LivePage>(config, options.roundTripsPerDevice);
    if (!address.loopback)
        hostLine("warning: the live page listens on " + address.host +
                 ", not on loopback only: whoever reaches it sees the devices, their history "
                 "and the settings");
    // Starting is what can fail for reasons outside the command line, such as a port in use; the
    // option is added so that the message says where to change it.
    try {
        page->start();
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("--http ") + options.http + ": " + error.what());
    }
    // The port is asked of the page after its start, not taken from the parsed address, so the
    // line shows the one it reports.
    hostLine("live page at " + address.url(page->port()));
    return page;
}

// Said by the thread that stops the run, not by the signal's thread.
void reportStopping(int signal, const RunnerOptions& options)
{
    // Only SIGINT gets the hint about a second one. sigabbrev_np gives the name without its
    // prefix, "INT" for SIGINT, which is why "SIG" is written in front.
    if (!options.quiet)
        hostLine(std::string("stopping on SIG") + sigabbrev_np(signal) +
                 (signal == SIGINT ? "; a second SIGINT ends ktohost at once" : ""));
}

// The page names each device by its label, the address it reads and its
// device object, and each point with its units, as each device gives them:
// read once per address, while the devices run; the built-in simulator's
// devices all give the same points, read from the first of them, and the
// simulator tells each one's device object.
std::unique_ptr<ktohost::PointNameReads> describeDevices(ktohost::web::LivePage& page,
                                                         const RunnerOptions& options,
                                                         const std::vector<RunDevice>& devices,
                                                         const std::vector<std::string>& addresses,
                                                         const ktohost::BuiltInSimulator* simulator)
{
    // A device as the page names it; the device object's instance and name
    // come from the read of its own address, or from the simulator.
    struct Described {
        unsigned int dataId;
        ktohost::web::DeviceIdentity identity;
        // True for a device with a peer: the answer from its address then supplies the instance
        // and name. False for a simulated one, whose answer comes from the first simulated device
        // and would give it the wrong identity.
        bool ownDeviceObject;
    };
    // Keyed by the address that is read, which for simulated devices is not their own. Devices
    // that share a key share one read and its answer.
    std::map<std::string, std::vector<Described>> describedAt;
    std::map<std::string, std::string> simulated;  // the first simulated device's address
    std::vector<std::string> read;
    for (std::size_t index = 0; index < devices.size(); ++index) {
        const RunDevice& device = devices[index];
        std::string address = addresses[index];
        // The key is the same empty string each time, so only the first emplace inserts and later
        // ones return what it stored. Simulated devices at A, B and C are thus all filed under A,
        // and A is read once.
        if (device.peer.empty())
            address = simulated.emplace(std::string(), address).first->second;
        // Takes the device's own address, not the shared one above, so the page shows where each
        // device really is.
        ktohost::web::DeviceIdentity identity{device.label, addresses[index], std::nullopt,
                                              std::nullopt};
        // Set here because the callback leaves these two fields alone for a device without a peer.
        if (device.peer.empty() && simulator) {
            identity.deviceInstance = simulator->instanceOf(device.dataId);
            identity.deviceName = simulator->nameOf(device.dataId);
        }
        // Named at once, by its label and address, until its reads answer.
        page.describe(device.dataId, identity, ktohost::unreadPointNames(std::string()).points);
        auto& described = describedAt[address];
        // The list is empty only for the first device at an address, so read holds each address
        // once.
        if (described.empty()) read.push_back(address);
        described.push_back({device.dataId, std::move(identity), !device.peer.empty()});
    }
    // The callback keeps a reference to page, so the page must outlive the returned object. In
    // run() the page is declared first and goes last. describedAt moves into the callback, and
    // each address in read has an entry there, so at() finds it.
    return std::make_unique<ktohost::PointNameReads>(
        std::move(read), std::chrono::milliseconds(options.apduTimeoutMs),
        [&page, describedAt = std::move(describedAt)](const std::string& address,
                                                      const ktohost::PointNames& names) {
            // A problem is printed but does not end the callback: the devices are still described,
            // with the points that names holds.
            if (!names.problem.empty())
                hostLine("names and units of the points at " + address + " not read: " +
                         names.problem);
            for (const Described& device : describedAt.at(address)) {
                // Copied, since the lambda's captures are const and the stored identity stays as
                // it was.
                ktohost::web::DeviceIdentity identity = device.identity;
                if (device.ownDeviceObject) {
                    identity.deviceInstance = names.deviceInstance;
                    identity.deviceName = names.deviceName;
                }
                page.describe(device.dataId, std::move(identity), names.points);
            }
        });
}

// Carries out one run and returns its exit status. It first checks everything, then resolves the
// peers, opens what the run needs, starts the host and waits for its end. Errors leave as
// exceptions for main to print. The locals refer to one another, and C++ destroys them in reverse,
// so the order in which they are declared matters.
int run(const RunnerOptions& options, const ktohost::DiscoverRequest& request,
        const ktohost::StandardOutput& output, const std::string& iniDir,
        const std::string& examplesIniDir)
{
    // Declared first so that it goes last: the signal callback, the lookup and the host's
    // callbacks all hold a reference to it.
    ktohost::RunEnd runEnd;
    // The signal's thread writes nothing to standard output: when nobody
    // reads it, that thread must still be free for a second SIGINT.
    ktohost::StopSignals stopSignals([&runEnd](int number) { runEnd.signal(number); });
    // Ends before the stop signals' thread: see DrainedAtEnd.
    const ktohost::StandardOutput::DrainedAtEnd drained(output);

    // Everything the command line names is checked before anything is
    // printed, started, created or changed.
    const std::vector<RunDevice> devices = ktohost::runDevices(options);
    // These problems are thrown as UsageError, not runtime_error, so that main reports them as
    // mistakes on the command line.
    if (const auto problem = ktohost::simulatorOptionProblem(devices, options); !problem.empty())
        throw ktohost::UsageError(problem);
    if (const auto problem = ktohost::peerLookupProblem(devices, request, !options.site.empty());
        !problem.empty())
        throw ktohost::UsageError(problem);
    // An empty iniDir means that --ini was not given; then no folder is checked, made or entered.
    if (!iniDir.empty()) {
        if (const auto problem = ktohost::RunFolder::problem(iniDir); !problem.empty())
            throw ktohost::UsageError(problem);
    }
    // usageProblem let site runs pass, because the files to guard are known only once the site
    // file has been read.
    if (!options.site.empty() && !options.events.empty()) {
        if (const auto why = ktohost::EventsFile::refusal(options.events,
                                                          ktohost::siteInputs(options, devices)))
            throw ktohost::UsageError("--events " + options.events + ": " + *why);
    }
    // One value for each settings file, keyed by its path. The page and the host configuration are
    // both filled from this map, so they show and use the same content.
    const auto settings = ktohost::readSettings(devices, options);
    // Collected here but printed after the description of the run, so that they do not appear when
    // a later check refuses it.
    const auto warnings = ktohost::settingsWarningLines(devices, options.site, iniDir, examplesIniDir);
    // Declared before the host, which uses it, so the library is still loaded when the host is
    // destroyed.
    const ktohost::PluginLibrary plugin = loadPlugin(options.plugin);
    // Asked well before openHistory, so a file that is no history stops the run before peers are
    // looked up and the page listens.
    if (const auto why = ktohost::HistoryStore::refusal(options.history))
        throw std::runtime_error("--" + *why);
    // resolvePeers fills this with what it is looking up, which the line below needs if the run is
    // stopped in the middle.
    std::string resolving;
    std::map<std::string, std::string> resolved;
    try {
        resolved = ktohost::resolvePeers(
            devices, request, [&runEnd] { return runEnd.ended(); }, options.quiet, resolving);
    } catch (const ktohost::ResolutionStopped&) {
        // The host does not exist yet and cannot have ended the run, so it was a signal, and
        // wait() returns its number.
        const int signal = runEnd.wait();
        reportStopping(signal, options);
        hostLine(std::string("stopped by SIG") + sigabbrev_np(signal) + " while resolving " +
                 resolving);
        // Being stopped by the user is no failure, even before a device has started.
        return kto::kExitOk;
    }
    const std::size_t simulated = ktohost::BuiltInSimulator::simulatedDevices(devices);
    // Raised before anything listens. The count is one for each device, one more for the simulator
    // if there is one, and the page's readers: five simulated devices with --http ask for 5 + 1 +
    // kReaders.
    ktohost::ensureOpenFileLimit(
        options.site.empty() ? "--devices " + std::to_string(options.devices)
                             : "--site " + options.site + " (" + std::to_string(devices.size()) +
                                   " devices)",
        static_cast<unsigned int>(devices.size() + (simulated > 0 ? 1 : 0) +
                                  (options.http.empty() ? 0 : ktohost::PointNameReads::kReaders)));
    // Listening first: a port that is taken leaves no history file behind.
    // The page reads the history only once it is asked for it, by a path
    // that holds once the run works in a folder of its own.
    const auto page = startPage(options, devices, settings);
    // Made before the history is opened: a folder that cannot be made
    // leaves no history file behind.
    std::optional<ktohost::RunFolder> folder;
    // Made here but entered only shortly before the host starts; until then relative paths still
    // count from the starting folder.
    if (!iniDir.empty()) folder.emplace(iniDir);
    const auto history = openHistory(options.history);

    std::unique_ptr<ktohost::EventsFile> events;
    if (!options.events.empty())
        events = std::make_unique<ktohost::EventsFile>(
            options.events, options.eventsKinds.empty() ? std::set<ktohost::HostEvent::Kind>()
                                                        : *ktohost::kindsNamed(options.eventsKinds));
    // Plain pointers, which hold because events and page are declared before the watchdog and so
    // outlive it.
    std::vector<ktohost::HostEventSink*> outputWatchers;
    if (events) outputWatchers.push_back(events.get());
    if (page) outputWatchers.push_back(page.get());
    const ktohost::OutputWatchdog watchdog(output.progress(), outputWatchers);

    // Stays null when each device has a peer. Later uses must test it, or first see that the
    // device's peer is empty.
    std::unique_ptr<ktohost::BuiltInSimulator> simulator;
    if (simulated > 0)
        simulator = std::make_unique<ktohost::BuiltInSimulator>(devices, options.simulatorAt,
                                                                options.simulatorFaults);
    // Runs parallel to devices: addresses[i] belongs to devices[i] here, in describeRun and in
    // describeDevices. A change in the order of one would mix up the others.
    const std::vector<std::string> addresses =
        ktohost::deviceAddresses(devices, resolved, simulator.get());
    if (!options.quiet) ktohost::describeRun(options, devices, addresses, simulator.get());
    // Not tied to quiet: warnings are printed with --quiet too.
    for (const std::string& warning : warnings) hostLine(warning);

    ktohost::DeskConfig config;
    // Devices with the same settings file share one constant value: 100 devices on one file hold
    // one copy between them, not 100.
    std::map<std::string, std::shared_ptr<const Json::Value>> shared;
    for (const auto& [file, value] : settings)
        shared.emplace(file, std::make_shared<const Json::Value>(value));
    for (std::size_t index = 0; index < devices.size(); ++index) {
        const ktohost::RunDevice& device = devices[index];
        // A simulated device is given the client endpoint that the simulator names for it; for a
        // real peer the text stays empty.
        const std::string local =
            device.peer.empty() ? simulator->clientEndpointOf(device.dataId).text() : std::string();
        config.devices.push_back(
            {device.dataId, addresses[index], local, shared.at(device.settingsFile), device.label});
    }
    config.apduTimeoutMs = options.apduTimeoutMs;
    config.rounds = options.rounds;
    config.failedPassLimit = options.failedPassLimit();
    // Wakes runEnd.wait() below when the host ends by itself; wait() then gives 0, which reportEnd
    // takes as no signal.
    config.onEnd = [&runEnd] { runEnd.hostEnded(); };
    config.stopRequested = [&runEnd] { return runEnd.ended(); };
    config.quiet = options.quiet;

    if (folder) {
        // Comes after the settings, plug-in, history and events file have been opened, since
        // relative names on the command line are meant from the folder ktohost was started in.
        folder->enter();
        if (!folder->path().empty() && !options.quiet)
            hostLine("working in " + folder->path() + ", whose ini is " + iniDir + " (--ini)");
    }
    // Declared before the host, like events and page, because the host keeps reporting to its
    // sinks until it is stopped.
    ktohost::HostLineSink lines(options.quiet);
    ktohost::DeskHost host(std::move(config), plugin, *history);
    // All sinks are added before start(), so that none misses the first events.
    host.addSink(lines);
    if (events) host.addSink(*events);
    if (page) host.addSink(*page);
    host.start();
    std::unique_ptr<ktohost::PointNameReads> pointNames;
    // Begun after the host, so slow or silent devices do not hold up the first pass; the page
    // shows labels and addresses until the names arrive.
    if (page) pointNames = describeDevices(*page, options, devices, addresses, simulator.get());
    // The main thread rests here until a signal comes or the host reports its end, whichever is
    // first.
    const int signal = runEnd.wait();
    if (signal) reportStopping(signal, options);
    // Stopped before the host and long before the page goes, as its callback writes to the page.
    // Without --http there is nothing to stop.
    if (pointNames) pointNames->stop();
    host.stop();
    const int status = reportEnd(options, signal, host);
    // Closed only after the host has stopped, since its devices save into this store. A text that
    // comes back is printed as the last line.
    if (const auto left = history->close()) hostLine(*left);
    return status;
}

}  // namespace

// Parses and checks the command line, then carries out one mode: the first that applies below, or
// a run when none does. Exceptions from the modes are turned into an exit status here.
int main(int argc, char** argv)
{
    // Before any thread writes to std::cout, and ended after every one.
    const ktohost::StandardOutput output;
    const ktohost::InstallLayout layout =
        ktohost::findInstallLayout(ktohost::executableDir(),
                                   {KTOHOST_INSTALLED_PLUGIN, KTOHOST_INSTALLED_EXAMPLES},
                                   {KTOHOST_BUILT_PLUGIN, KTOHOST_BUILT_EXAMPLES});
    CLI::App app("", "ktohost");
    kto::addCommonFlags(app);
    RunnerOptions options;
    // The plug-in and settings file found in the layout are passed in as defaults, so these
    // options can be left out.
    ktohost::addRunnerOptions(app, options, layout.plugin,
                              ktohost::defaultSettingsFile(layout.examplesDir));
    // Added to the footer that is already there; setting it alone would drop the earlier text.
    app.footer(app.get_footer() + "\n" + ktohost::describeLayout(layout));
    ktohost::CommissioningOptions commissioning;
    ktohost::addCommissioningOptions(app, commissioning);
    // A status here means that parsing has settled the outcome, and nothing more is to be done.
    if (const auto status = kto::parseCommandLine(app, argc, argv)) return *status;
    if (const std::string problem = usageProblem(app, options, commissioning); !problem.empty())
        return kto::usageError("ktohost", problem);

    try {
        if (!commissioning.checkSettings.empty()) {
            ktohost::SettingsCheckOptions check;
            check.iniDir = commissioning.iniDir;
            check.examplesIniDir = layout.examplesDir + "/ini";
            check.dataId = options.firstDataId;
            // The same option takes a site file or a single settings file, and the content decides
            // which check runs.
            if (ktohost::isSiteFile(commissioning.checkSettings))
                return ktohost::runSiteSettingsCheck(commissioning.checkSettings, check, std::cout,
                                                     std::cerr);
            return ktohost::runSettingsCheck(commissioning.checkSettings, check, std::cout,
                                             std::cerr);
        }
        if (!commissioning.readBdt.empty())
            return ktohost::runReadBdt(commissioning.readBdt, std::cout);
        if (!commissioning.readFdt.empty())
            return ktohost::runReadFdt(commissioning.readFdt, std::cout);
        if (commissioning.discover) {
            ktohost::DiscoverRequest request = commissioning.request;
            // --peer belongs to the runner options, so its values are copied over for the search.
            // --settings stands in when --site-settings was not given.
            request.peers = options.peers;
            if (request.siteSettings.empty()) request.siteSettings = options.settings;
            // JSON is tested first, but the order decides nothing: usageProblem has already turned
            // away --json together with --csv.
            const auto format = commissioning.json ? ktohost::DiscoveryFormat::Json
                                : options.csv      ? ktohost::DiscoveryFormat::Csv
                                                   : ktohost::DiscoveryFormat::Table;
            return ktohost::runDiscovery(request, options.apduTimeoutMs, format, std::cout,
                                         std::cerr);
        }
        if (options.historyDump) {
            // The same refusal as for a run, made before the dump, so no output is written for a
            // file that is no history.
            if (const auto why = ktohost::HistoryStore::refusal(options.history))
                throw std::runtime_error("--" + *why);
            ktohost::dumpHistory(options.history, options.csv, std::cout);
            return kto::kExitOk;
        }
        // The folder is passed on only when --ini stands on the command line; its value alone
        // would not show that, and run() reads an empty string as not given.
        return run(options, commissioning.request, output,
                   app.count("--ini") > 0 ? commissioning.iniDir : std::string(),
                   layout.examplesDir + "/ini");
    } catch (const ktohost::UsageError& error) {
        // Handlers are tried in order, so the usage errors come before std::exception. For this
        // one the option whose file is at fault, if there is one, is passed along with the text.
        return kto::usageError("ktohost", error.what(), fileOptionOf(error.what()));
    } catch (const ktohost::CommissioningUsageError& error) {
        return kto::usageError("ktohost", error.what());
    } catch (const std::exception& error) {
        return kto::failure("ktohost", error.what());
    }
}
