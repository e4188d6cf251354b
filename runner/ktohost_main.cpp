// ktohost: runs the device plug-in on a desk, as the host runs it on a field
// unit, against a BACnet/IP device or the built-in simulator.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include <json/reader.h>

#include "bacnet/bacnet_simulator.h"
#include "desk_host.h"
#include "history_store.h"
#include "host_lines.h"
#include "install_layout.h"
#include "runner_options.h"

namespace {

using bacnet::BacnetSimulator;
using ktohost::hostLine;

Json::Value readSettings(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the settings " + path);
    Json::CharReaderBuilder builder;
    Json::Value settings;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &settings, &errors))
        throw std::runtime_error("settings " + path + " are not JSON: " + errors);
    return settings;
}

// Every device holds a socket: let the process use as many descriptors as
// it may.
void raiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// SIGUSR1 tells the main thread that every device completed its rounds.
constexpr int kRoundsDone = SIGUSR1;

// The stop signal received, or 0 once every device completed its rounds.
int waitForStop(const sigset_t& waitedSignals)
{
    for (;;) {
        const int received = sigwaitinfo(&waitedSignals, nullptr);
        if (received == kRoundsDone) return 0;
        if (received > 0) return received;
    }
}

std::unique_ptr<BacnetSimulator> startSimulator(const ktohost::RunnerOptions& options)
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

int run(const ktohost::RunnerOptions& options, const sigset_t& waitedSignals)
{
    ktohost::DeskConfig config;
    config.pluginPath = options.plugin;
    config.devices = options.devices;
    config.firstDataId = options.firstDataId;
    config.apduTimeoutMs = options.apduTimeoutMs;
    config.rounds = options.rounds;
    config.onRoundsDone = [] { kill(getpid(), kRoundsDone); };
    config.settings = readSettings(options.settings);

    ktohost::HistoryStore history(options.history);
    std::unique_ptr<BacnetSimulator> simulator;
    config.peer = options.peer;
    if (config.peer.empty()) {
        simulator = startSimulator(options);
        config.peer = simulator->endpoint().text();
        hostLine("built-in BACnet/IP simulator serving on " + config.peer);
    }
    hostLine("history " + options.history + ", settings " + options.settings);

    ktohost::DeskHost host(config, history);
    host.start();
    const int received = waitForStop(waitedSignals);
    host.stop();
    if (received)
        hostLine(std::string("stopped by SIG") + sigabbrev_np(received));
    else
        hostLine("every device completed " + std::to_string(options.rounds) + " round(s); stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const ktohost::InstallLayout layout =
        ktohost::findInstallLayout(ktohost::executableDir(),
                                   {KTOHOST_INSTALLED_PLUGIN, KTOHOST_INSTALLED_EXAMPLES},
                                   {KTOHOST_BUILT_PLUGIN, KTOHOST_BUILT_EXAMPLES});
    ktohost::RunnerOptions options;
    try {
        options = ktohost::parseRunnerOptions(std::vector<std::string>(argv + 1, argv + argc),
                                              layout.plugin,
                                              ktohost::defaultSettingsFile(layout.examplesDir));
    } catch (const ktohost::UsageError& error) {
        std::cerr << "ktohost: " << error.what() << "\n(ktohost --help lists the options)\n";
        return 2;
    }
    if (options.help) {
        std::cout << ktohost::kUsage << ktohost::describeLayout(layout);
        return 0;
    }

    // Blocked before any thread starts, so that only sigwaitinfo sees them.
    sigset_t waitedSignals;
    sigemptyset(&waitedSignals);
    sigaddset(&waitedSignals, SIGINT);
    sigaddset(&waitedSignals, SIGTERM);
    sigaddset(&waitedSignals, kRoundsDone);
    pthread_sigmask(SIG_BLOCK, &waitedSignals, nullptr);
    raiseOpenFileLimit();

    try {
        return run(options, waitedSignals);
    } catch (const std::exception& error) {
        std::cerr << "ktohost: " << error.what() << "\n";
        return 1;
    }
}
