// ktohost: runs the device plug-in on a desk, as the host runs it on a field
// unit, against a BACnet/IP device or the built-in simulator.

#include <unistd.h>

#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "setup/built_in_simulator.h"
#include "cli/tool_command_line.h"
#include "commissioning/commissioning_options.h"
#include "desk_host/desk_host.h"
#include "desk_host/events_file.h"
#include "history/history_dump.h"
#include "history/history_store.h"
#include "desk_host/host_lines.h"
#include "http_address.h"
#include "setup/install_layout.h"
#include "live_page.h"
#include "setup/open_file_limit.h"
#include "command_line/option_modes.h"
#include "desk_host/output_watchdog.h"
#include "base/point_names.h"
#include "setup/run_devices.h"
#include "setup/run_end.h"
#include "setup/run_folder.h"
#include "setup/run_setup.h"
#include "command_line/runner_options.h"
#include "setup/settings_file.h"
#include "setup/settings_warnings.h"
#include "setup/site_check.h"
#include "setup/site_file.h"
#include "setup/stop_signals.h"
#include "command_line/usage_error.h"

namespace {

using ktohost::hostLine;
using ktohost::RunDevice;
using ktohost::RunnerOptions;

// A --peer device:INSTANCE of a run, or nothing.
std::optional<std::string> devicePeer(const RunnerOptions& options)
{
    if (options.peers.size() == 1 && ktohost::namesDeviceInstance(options.peers.front()))
        return options.peers.front();
    return std::nullopt;
}

// The kind of run the --site and --peer values ask for.
ktohost::Mode runMode(const RunnerOptions& options)
{
    if (!options.site.empty()) return ktohost::Mode::SiteRun;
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
    if (!commissioning.request.siteSettings.empty() && commissioning.request.emitSite.empty())
        return "--site-settings goes with --emit-site";
    if (!commissioning.checkSettings.empty() || commissioning.discover || options.historyDump)
        return std::string();
    // A site file's devices are checked once it is read.
    if (!options.site.empty()) return std::string();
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


// The live page of --http, listening; nothing without --http. Its address
// is printed even with --quiet: it is how the page is found.
std::unique_ptr<ktohost::web::LivePage> startPage(const RunnerOptions& options,
                                                  const std::string& settingsFile,
                                                  const Json::Value& settings)
{
    if (options.http.empty()) return nullptr;
    std::string problem;
    const auto address = *ktohost::web::parseHttpAddress(options.http, problem);
    ktohost::web::WebServerConfig config;
    config.address = address.host;
    config.port = address.port;
    config.historyPath = ktohost::absolutePath(options.history);
    config.settingsFile = settingsFile;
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

// The page names each point with its units, as each device gives them:
// read once per address; the built-in simulator's devices all give the
// same, read from the first of them.
void describePoints(ktohost::web::LivePage& page, const RunnerOptions& options,
                    const std::vector<RunDevice>& devices, const std::vector<std::string>& addresses)
{
    std::map<std::string, ktohost::PointNames> read;
    for (std::size_t index = 0; index < devices.size(); ++index) {
        const std::string& address = addresses[index];
        const std::string key = devices[index].peer.empty() ? std::string() : address;
        auto it = read.find(key);
        if (it == read.end()) {
            auto names =
                ktohost::readPointNames(address, std::chrono::milliseconds(options.apduTimeoutMs));
            if (!names.problem.empty())
                hostLine("names and units of the points at " + address + " not read: " +
                         names.problem);
            it = read.emplace(key, std::move(names)).first;
        }
        page.describe(devices[index].dataId, it->second.points);
    }
}

int run(const RunnerOptions& options, const ktohost::DiscoverRequest& request,
        const ktohost::CountedStandardOutput& output, const std::string& iniDir,
        const std::string& examplesIniDir)
{
    ktohost::RunEnd runEnd;
    // The signal's thread writes nothing to standard output: when nobody
    // reads it, that thread must still be free for a second SIGINT.
    ktohost::StopSignals stopSignals([&runEnd](int number) { runEnd.signal(number); });

    // Everything the command line names is checked before anything is
    // printed, started, created or changed.
    const std::vector<RunDevice> devices = ktohost::runDevices(options);
    if (const auto problem = ktohost::simulatorOptionProblem(devices, options); !problem.empty())
        throw ktohost::UsageError(problem);
    if (const auto problem = ktohost::peerLookupProblem(devices, request, !options.site.empty());
        !problem.empty())
        throw ktohost::UsageError(problem);
    if (!iniDir.empty()) {
        if (const auto problem = ktohost::RunFolder::problem(iniDir); !problem.empty())
            throw ktohost::UsageError(problem);
    }
    if (!options.site.empty() && !options.events.empty()) {
        if (const auto why = ktohost::EventsFile::refusal(options.events,
                                                          ktohost::siteInputs(options, devices)))
            throw ktohost::UsageError("--events " + options.events + ": " + *why);
    }
    const auto settings = ktohost::readSettings(devices, options);
    const auto warnings = ktohost::settingsWarningLines(devices, options.site, iniDir, examplesIniDir);
    const ktohost::PluginLibrary plugin = loadPlugin(options.plugin);
    if (const auto why = ktohost::HistoryStore::refusal(options.history))
        throw std::runtime_error("--" + *why);
    std::string resolving;
    std::map<std::string, std::string> resolved;
    try {
        resolved = ktohost::resolvePeers(
            devices, request, [&runEnd] { return runEnd.ended(); }, options.quiet, resolving);
    } catch (const ktohost::ResolutionStopped&) {
        const int signal = runEnd.wait();
        reportStopping(signal, options);
        hostLine(std::string("stopped by SIG") + sigabbrev_np(signal) + " while resolving " +
                 resolving);
        return kto::kExitOk;
    }
    const std::size_t simulated = ktohost::BuiltInSimulator::simulatedDevices(devices);
    ktohost::ensureOpenFileLimit(
        options.site.empty() ? "--devices " + std::to_string(options.devices)
                             : "--site " + options.site + " (" + std::to_string(devices.size()) +
                                   " devices)",
        static_cast<unsigned int>(devices.size() + simulated));
    // Listening first: a port that is taken leaves no history file behind.
    // The page reads the history only once it is asked for it, by a path
    // that holds once the run works in a folder of its own.
    const auto page =
        startPage(options, devices.front().settingsFile, settings.at(devices.front().settingsFile));
    const auto history = openHistory(options.history);

    std::unique_ptr<ktohost::HostLineFlusher> flusher;
    if (!isatty(STDOUT_FILENO)) flusher = std::make_unique<ktohost::HostLineFlusher>();
    std::unique_ptr<ktohost::EventsFile> events;
    if (!options.events.empty()) events = std::make_unique<ktohost::EventsFile>(options.events);
    std::vector<ktohost::HostEventSink*> outputWatchers;
    if (events) outputWatchers.push_back(events.get());
    if (page) outputWatchers.push_back(page.get());
    const ktohost::OutputWatchdog watchdog(output, outputWatchers);

    std::unique_ptr<ktohost::BuiltInSimulator> simulator;
    if (simulated > 0)
        simulator = std::make_unique<ktohost::BuiltInSimulator>(devices, options.simulatorAt,
                                                                options.simulatorFaults);
    const std::vector<std::string> addresses =
        ktohost::deviceAddresses(devices, resolved, simulator.get());
    if (!options.quiet) ktohost::describeRun(options, devices, addresses, simulator.get());
    for (const std::string& warning : warnings) hostLine(warning);

    if (page) describePoints(*page, options, devices, addresses);

    ktohost::DeskConfig config;
    for (std::size_t index = 0; index < devices.size(); ++index)
        config.devices.push_back(
            {devices[index].dataId, addresses[index], settings.at(devices[index].settingsFile)});
    config.apduTimeoutMs = options.apduTimeoutMs;
    config.rounds = options.rounds;
    config.failedPassLimit = options.failedPassLimit();
    config.onEnd = [&runEnd] { runEnd.hostEnded(); };
    config.stopRequested = [&runEnd] { return runEnd.ended(); };
    config.quiet = options.quiet;

    std::optional<ktohost::RunFolder> folder;
    if (!iniDir.empty()) {
        folder.emplace(iniDir);
        if (!folder->path().empty() && !options.quiet)
            hostLine("working in " + folder->path() + ", whose ini is " + iniDir + " (--ini)");
    }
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
            if (ktohost::isSiteFile(commissioning.checkSettings))
                return ktohost::runSiteSettingsCheck(commissioning.checkSettings, check, std::cout,
                                                     std::cerr);
            return ktohost::runSettingsCheck(commissioning.checkSettings, check, std::cout,
                                             std::cerr);
        }
        if (commissioning.discover) {
            ktohost::DiscoverRequest request = commissioning.request;
            request.peers = options.peers;
            if (request.siteSettings.empty()) request.siteSettings = options.settings;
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
        return run(options, commissioning.request, output,
                   app.count("--ini") > 0 ? commissioning.iniDir : std::string(),
                   layout.examplesDir + "/ini");
    } catch (const ktohost::UsageError& error) {
        return kto::usageError("ktohost", error.what());
    } catch (const ktohost::CommissioningUsageError& error) {
        return kto::usageError("ktohost", error.what());
    } catch (const std::exception& error) {
        return kto::failure("ktohost", error.what());
    }
}
