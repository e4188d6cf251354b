// ktohost: runs the device plug-in on a desk, as the host runs it on a field
// unit, against a BACnet/IP device or the built-in simulator.

#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/fault_schedule.h"
#include "cli/tool_command_line.h"
#include "commissioning/commissioning_options.h"
#include "desk_host.h"
#include "events_file.h"
#include "history/history_dump.h"
#include "history/history_store.h"
#include "host_lines.h"
#include "http_address.h"
#include "install_layout.h"
#include "live_page.h"
#include "open_file_limit.h"
#include "option_modes.h"
#include "output_watchdog.h"
#include "point_names.h"
#include "run_end.h"
#include "runner_options.h"
#include "settings_file.h"
#include "stop_signals.h"

namespace {

using bacnet::BacnetSimulator;
using ktohost::hostLine;
using ktohost::RunnerOptions;

// A --peer device:INSTANCE of a run, or nothing.
std::optional<std::string> devicePeer(const RunnerOptions& options)
{
    if (options.peers.size() == 1 && ktohost::namesDeviceInstance(options.peers.front()))
        return options.peers.front();
    return std::nullopt;
}

// The kind of run the --peer values ask for.
ktohost::Mode runMode(const RunnerOptions& options)
{
    if (options.peers.empty()) return ktohost::Mode::SimulatorRun;
    return devicePeer(options) ? ktohost::Mode::WhoIsRun : ktohost::Mode::PeerRun;
}

// The inputs that --events must not write over.
std::vector<ktohost::GuardedFile> guardedInputs(const RunnerOptions& options)
{
    std::vector<ktohost::GuardedFile> files = ktohost::historyFiles(options.history);
    files.push_back({"--settings " + options.settings, options.settings});
    files.push_back({"--plugin " + options.plugin, options.plugin});
    return files;
}

std::string usageProblem(const CLI::App& app, const RunnerOptions& options,
                         const ktohost::CommissioningOptions& commissioning)
{
    if (std::string problem = ktohost::modeProblem(app, runMode(options)); !problem.empty())
        return problem;
    if (options.firstDataId > 0xFFFFFFFFUL - options.devices + 1)
        return "--data-id: the last device's data id would not fit in 32 bits";
    if (options.csv && commissioning.json) return "--json and --csv: choose one";
    if (!commissioning.checkSettings.empty() || commissioning.discover || options.historyDump)
        return std::string();
    if (options.peers.size() > 1)
        return "--peer: a run reads one device; more than one only with --discover";
    if (devicePeer(options)) {
        ktohost::DiscoverRequest lookup = commissioning.request;
        lookup.peers = options.peers;
        try {
            ktohost::discoveryOptions(lookup);
        } catch (const ktohost::CommissioningUsageError& error) {
            return error.what();
        }
    }
    if (options.settings.empty()) return "--settings: no settings file found; pass --settings FILE";
    if (!options.events.empty()) {
        if (const auto why = ktohost::EventsFile::refusal(options.events, guardedInputs(options)))
            return "--events " + options.events + ": " + *why;
    }
    return std::string();
}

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
    try {
        return std::make_unique<ktohost::HistoryStore>(path);
    } catch (const ktohost::HistoryError& error) {
        throw std::runtime_error(std::string("--") + error.what());
    }
}

std::unique_ptr<BacnetSimulator> startSimulator(const RunnerOptions& options)
{
    BacnetSimulator::Options simulatorOptions;
    simulatorOptions.bindAddress = "127.0.0.1";
    simulatorOptions.port = 0;
    if (options.simulatorAt) {
        const double at = *options.simulatorAt;
        simulatorOptions.clock = [at] { return at; };
    }
    return std::make_unique<BacnetSimulator>(simulatorOptions);
}

std::string deviceRange(const RunnerOptions& options)
{
    return std::to_string(options.devices) + " device(s), data id " +
           std::to_string(options.firstDataId) +
           (options.devices > 1
                ? ".." + std::to_string(options.firstDataId + options.devices - 1)
                : std::string());
}

// The line that says why the run ended, and its exit status.
int reportEnd(const RunnerOptions& options, int signal, const ktohost::DeskHost& host)
{
    int status = kto::kExitOk;
    if (signal) {
        hostLine(std::string("stopped by SIG") + sigabbrev_np(signal));
    } else if (host.failedPassLimitReached()) {
        hostLine("device " + std::to_string(host.failedPassLimitDevice()) + " failed " +
                 std::to_string(options.failedPassLimit()) + " pass(es) in a row; stopped");
        status = kto::kExitFailure;
    } else {
        hostLine("every device completed " + std::to_string(options.rounds) + " round(s); stopped");
    }
    for (const auto& summary : host.summaries()) {
        hostLine(ktohost::summaryText(summary));
        if (summary.failedSaves > 0) status = kto::kExitFailure;
    }
    return status;
}

// The device a --peer names: as given, or found by Who-Is for device:INSTANCE
// (throws ktohost::ResolutionStopped when a stop comes first).
std::string peerAddress(const RunnerOptions& options, const ktohost::DiscoverRequest& request,
                        const ktohost::RunEnd& runEnd)
{
    if (options.peers.empty()) return std::string();
    const std::string& peer = options.peers.front();
    const std::string address =
        ktohost::resolvePeer(peer, request, [&runEnd] { return runEnd.ended(); }).text();
    if (ktohost::namesDeviceInstance(peer) && !options.quiet) hostLine(peer + " is " + address);
    return address;
}

// The live page of --http, listening; nothing without --http. Its address
// is printed even with --quiet: it is how the page is found.
std::unique_ptr<ktohost::web::LivePage> startPage(const RunnerOptions& options,
                                                  const Json::Value& settings)
{
    if (options.http.empty()) return nullptr;
    std::string problem;
    const auto address = *ktohost::web::parseHttpAddress(options.http, problem);
    ktohost::web::WebServerConfig config;
    config.address = address.host;
    config.port = address.port;
    config.historyPath = options.history;
    config.settingsFile = options.settings;
    config.settings = settings;
    auto page = std::make_unique<ktohost::web::LivePage>(config);
    if (!address.loopback)
        hostLine("warning: the live page listens on " + address.host +
                 ", not on loopback only: whoever reaches it sees the devices, their history "
                 "and the settings");
    try {
        page->start();
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("--http ") + options.http + ": " + error.what());
    }
    hostLine("live page at " + address.url(page->port()));
    return page;
}

// Said by the thread that stops the run, not by the signal's thread.
void reportStopping(int signal, const RunnerOptions& options)
{
    if (!options.quiet)
        hostLine(std::string("stopping on SIG") + sigabbrev_np(signal) +
                 (signal == SIGINT ? "; a second SIGINT ends ktohost at once" : ""));
}

// The page names each point with its units, as the device gives them.
void describePoints(ktohost::web::LivePage& page, const RunnerOptions& options, const std::string& peer)
{
    auto names = ktohost::readPointNames(peer, std::chrono::milliseconds(options.apduTimeoutMs));
    if (!names.problem.empty())
        hostLine("names and units of the points at " + peer + " not read: " + names.problem);
    for (unsigned int index = 0; index < options.devices; ++index)
        page.describe(options.firstDataId + index, names.points);
}

int run(const RunnerOptions& options, const ktohost::DiscoverRequest& request,
        const ktohost::CountedStandardOutput& output)
{
    ktohost::RunEnd runEnd;
    // The signal's thread writes nothing to standard output: when nobody
    // reads it, that thread must still be free for a second SIGINT.
    ktohost::StopSignals stopSignals([&runEnd](int number) { runEnd.signal(number); });

    // Everything the command line names is checked before anything is
    // printed, started, created or changed.
    const Json::Value settings = ktohost::readSettingsObject(options.settings);
    const ktohost::PluginLibrary plugin = loadPlugin(options.plugin);
    if (const auto why = ktohost::HistoryStore::refusal(options.history))
        throw std::runtime_error("--" + *why);
    std::string peer;
    try {
        peer = peerAddress(options, request, runEnd);
    } catch (const ktohost::ResolutionStopped&) {
        const int signal = runEnd.wait();
        reportStopping(signal, options);
        hostLine(std::string("stopped by SIG") + sigabbrev_np(signal) + " while resolving " +
                 options.peers.front());
        return kto::kExitOk;
    }
    ktohost::ensureOpenFileLimit(options.devices);
    // Listening first: a port that is taken leaves no history file behind.
    // The page reads the history only once it is asked for it.
    const auto page = startPage(options, settings);
    const auto history = openHistory(options.history);

    std::unique_ptr<ktohost::HostLineFlusher> flusher;
    if (!isatty(STDOUT_FILENO)) flusher = std::make_unique<ktohost::HostLineFlusher>();
    std::unique_ptr<ktohost::EventsFile> events;
    if (!options.events.empty()) events = std::make_unique<ktohost::EventsFile>(options.events);
    std::vector<ktohost::HostEventSink*> outputWatchers;
    if (events) outputWatchers.push_back(events.get());
    if (page) outputWatchers.push_back(page.get());
    const ktohost::OutputWatchdog watchdog(output, outputWatchers);

    std::unique_ptr<BacnetSimulator> simulator;
    std::unique_ptr<bacnet::FaultSchedule> faults;
    if (peer.empty()) {
        simulator = startSimulator(options);
        faults = std::make_unique<bacnet::FaultSchedule>(*simulator, options.simulatorFaults);
        peer = simulator->endpoint().text();
        if (!options.quiet) hostLine("built-in BACnet/IP simulator serving on " + peer);
    }
    if (!options.quiet) {
        hostLine("history " + options.history + ", settings " + options.settings);
        hostLine(deviceRange(options) + ", reading " + peer + " over bacnet/ip, APDU timeout " +
                 std::to_string(options.apduTimeoutMs) + " ms");
    }

    if (page) describePoints(*page, options, peer);

    ktohost::DeskConfig config;
    config.devices = options.devices;
    config.firstDataId = options.firstDataId;
    config.peer = peer;
    config.apduTimeoutMs = options.apduTimeoutMs;
    config.settings = settings;
    config.rounds = options.rounds;
    config.failedPassLimit = options.failedPassLimit();
    config.onEnd = [&runEnd] { runEnd.hostEnded(); };
    config.stopRequested = [&runEnd] { return runEnd.ended(); };
    config.quiet = options.quiet;

    ktohost::HostLineSink lines(options.quiet);
    ktohost::DeskHost host(config, plugin, *history);
    host.addSink(lines);
    if (events) host.addSink(*events);
    if (page) host.addSink(*page);
    host.start();
    const int signal = runEnd.wait();
    if (signal) reportStopping(signal, options);
    host.stop();
    return reportEnd(options, signal, host);
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread writes to std::cout, and ended after every one.
    const ktohost::CountedStandardOutput output;
    const ktohost::InstallLayout layout =
        ktohost::findInstallLayout(ktohost::executableDir(),
                                   {KTOHOST_INSTALLED_PLUGIN, KTOHOST_INSTALLED_EXAMPLES},
                                   {KTOHOST_BUILT_PLUGIN, KTOHOST_BUILT_EXAMPLES});
    CLI::App app("", "ktohost");
    kto::addCommonFlags(app);
    RunnerOptions options;
    ktohost::addRunnerOptions(app, options, layout.plugin,
                              ktohost::defaultSettingsFile(layout.examplesDir));
    app.footer(app.get_footer() + "\n" + ktohost::describeLayout(layout));
    ktohost::CommissioningOptions commissioning;
    ktohost::addCommissioningOptions(app, commissioning);
    if (const auto status = kto::parseCommandLine(app, argc, argv)) return *status;
    if (const std::string problem = usageProblem(app, options, commissioning); !problem.empty())
        return kto::usageError("ktohost", problem);

    try {
        if (!commissioning.checkSettings.empty()) {
            ktohost::SettingsCheckOptions check;
            check.iniDir = commissioning.iniDir;
            check.examplesIniDir = layout.examplesDir + "/ini";
            check.dataId = options.firstDataId;
            return ktohost::runSettingsCheck(commissioning.checkSettings, check, std::cout,
                                             std::cerr);
        }
        if (commissioning.discover) {
            ktohost::DiscoverRequest request = commissioning.request;
            request.peers = options.peers;
            const auto format = commissioning.json ? ktohost::DiscoveryFormat::Json
                                : options.csv      ? ktohost::DiscoveryFormat::Csv
                                                   : ktohost::DiscoveryFormat::Table;
            return ktohost::runDiscovery(request, options.apduTimeoutMs, format, std::cout,
                                         std::cerr);
        }
        if (options.historyDump) {
            if (const auto why = ktohost::HistoryStore::refusal(options.history))
                throw std::runtime_error("--" + *why);
            ktohost::dumpHistory(options.history, options.csv, std::cout);
            return kto::kExitOk;
        }
        return run(options, commissioning.request, output);
    } catch (const ktohost::CommissioningUsageError& error) {
        return kto::usageError("ktohost", error.what());
    } catch (const std::exception& error) {
        return kto::failure("ktohost", error.what());
    }
}
