// discovery_scale: ktohost --discover of a site of many devices of which
// some answer Who-Is and no read (forged I-Ams, hung devices), on
// loopback. Reports the measured wall time beside the bound it should
// meet: the Who-Is window (the chunks' pacing plus --timeout) plus each
// silent device's one read timeout divided by the devices checked at once.
// docs/performance.md gives its figures; CI runs it small, end to end.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <json/reader.h>
#include <json/value.h>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/silent_devices.h"
#include "base/child_process.h"
#include "commissioning/who_is_plan.h"

namespace {

// How many devices ktohost checks at once (DiscoveryOptions::concurrency).
constexpr unsigned int kConcurrency = 16;
// Instances are numbered upward from here without a gap, so that one --range covers the whole
// site.
constexpr std::uint32_t kFirstInstance = 1;

struct Settings {
    unsigned int devices = 1000;
    unsigned int silentPercent = 10;
    unsigned int timeoutMs = 2000;
    unsigned int apduTimeoutMs = 1000;
    std::string ktohost = DISCOVERY_KTOHOST;
    // One Who-Is without --range, for a ktohost that has no --range.
    bool withoutRange = false;
};

// The values stand for a run that told nothing: status stays -1 if the child does not exit in
// time, and the counts stay 0 if its JSON cannot be parsed.
struct Outcome {
    double seconds = 0.0;
    int status = -1;
    unsigned int found = 0, silent = 0, complete = 0;
    std::size_t progressLines = 0;
};

// Runs ktohost once against the given peers, times it, and then takes the counts from its JSON
// output and the progress lines from its error file.
Outcome discover(const Settings& settings, const std::vector<std::string>& peers,
                 const std::string& errorFile)
{
    std::vector<std::string> argv = {settings.ktohost, "--discover", "--bind", "127.0.0.1",
                                     "--timeout", std::to_string(settings.timeoutMs),
                                     "--apdu-timeout", std::to_string(settings.apduTimeoutMs),
                                     "--json"};
    if (!settings.withoutRange) {
        argv.push_back("--range");
        // Both ends are included, hence the - 1: 1000 devices from instance 1 give "1-1000".
        argv.push_back(std::to_string(kFirstInstance) + "-" +
                       std::to_string(kFirstInstance + settings.devices - 1));
    }
    for (const std::string& peer : peers) {
        argv.push_back("--peer");
        argv.push_back(peer);
    }
    Outcome outcome;
    // The clock covers process start, discovery and exit, and stops before the JSON is parsed.
    const auto start = std::chrono::steady_clock::now();
    ktohost::ChildProcess child(argv, errorFile);
    std::string json;
    // Output is read to its end before the wait, since a child held up writing it could not exit.
    // A readLine that brings nothing just leads to another look at outputEnded.
    while (!child.outputEnded())
        if (auto line = child.readLine(std::chrono::minutes(10))) json += *line + "\n";
    outcome.status = child.wait(std::chrono::minutes(1)).value_or(-1);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    Json::Value parsed;
    std::string errors;
    std::istringstream in(json);
    if (Json::parseFromStream(Json::CharReaderBuilder(), in, &parsed, &errors)) {
        for (const Json::Value& device : parsed["devices"]) {
            ++outcome.found;
            // Each bool adds 0 or 1; a member absent from the JSON reads as false.
            outcome.silent += device["silent"].asBool();
            outcome.complete += device["all_points"].asBool();
        }
    }
    FILE* err = std::fopen(errorFile.c_str(), "r");
    // Counts newlines; if the file cannot be opened the loop does not run and the count stays 0.
    for (int c; err && (c = std::fgetc(err)) != EOF;) outcome.progressLines += c == '\n';
    if (err) std::fclose(err);
    return outcome;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    CLI::App app("ktohost --discover of a site with silent devices, against its bound",
                 "discovery_scale");
    app.add_option("--devices", settings.devices, "devices of the site (default 1000)")
        ->check(CLI::Range(2u, 5000u));
    app.add_option("--silent-percent", settings.silentPercent,
                   "of them answering Who-Is and no read (default 10)")
        ->check(CLI::Range(0u, 100u));
    app.add_option("--timeout", settings.timeoutMs, "ktohost --timeout, ms (default 2000)");
    app.add_option("--apdu-timeout", settings.apduTimeoutMs,
                   "ktohost --apdu-timeout, ms (default 1000)");
    app.add_option("--ktohost", settings.ktohost, "the ktohost to measure (default: the built one)");
    app.add_flag("--without-range", settings.withoutRange,
                 "one Who-Is for every instance, for a ktohost without --range");
    CLI11_PARSE(app, argc, argv);

    // Whole-number division rounds down: 10 % of 1000 is 100 silent devices, 10 % of 15 is 1.
    const unsigned int silentCount = settings.devices * settings.silentPercent / 100;
    const unsigned int answering = settings.devices - silentCount;
    bacnet::BacnetSimulator::Options options;
    options.devices = answering;
    options.device.instance = kFirstInstance;
    options.receiveBroadcasts = false;
    bacnet::BacnetSimulator simulator(options);
    // Silent devices take the instances after the answering ones: with 900 answering they begin at
    // 901.
    bacnet::SilentDevices silent(silentCount, kFirstInstance + answering);
    std::vector<std::string> peers;
    // With broadcasts off in the simulator, every device is named to ktohost as a peer, the silent
    // ones included.
    for (std::size_t i = 0; i < answering; ++i) peers.push_back(simulator.endpoint(i).text());
    for (std::size_t i = 0; i < silentCount; ++i) peers.push_back(silent.endpoint(i).text());

    const auto chunks =
        settings.withoutRange
            ? 1
            : ktohost::whoIsPlan(bacnet::InstanceRange{kFirstInstance, kFirstInstance + settings.devices - 1})
                  .size();
    // Pacing falls between chunks, so n chunks add n - 1 pauses; a single Who-Is leaves just the
    // timeout, 2.00 s by default.
    const double window =
        (static_cast<double>(chunks - 1) * ktohost::kWhoIsPace.count() + settings.timeoutMs) / 1000.0;
    // One read timeout for each silent device, shared among the parallel checks: 100 x 1 s / 16 =
    // 6.25 s. With a 2 s window the bound is then 8.25 s.
    const double silentShare = silentCount * (settings.apduTimeoutMs / 1000.0) / kConcurrency;
    const Outcome outcome = discover(settings, peers, DISCOVERY_WORK_DIR "/discovery_scale.stderr");

    std::printf("discovery of %u devices (%u silent), --timeout %u ms, --apdu-timeout %u ms, %zu Who-Is\n",
                settings.devices, silentCount, settings.timeoutMs, settings.apduTimeoutMs, chunks);
    std::printf("  found %u, silent %u, with all 4 points %u, exit status %d, %zu progress lines\n",
                outcome.found, outcome.silent, outcome.complete, outcome.status, outcome.progressLines);
    std::printf("  measured wall time      %8.2f s\n", outcome.seconds);
    std::printf("  bound: window %.2f s + %u x %.2f s / %u = %8.2f s\n", window, silentCount,
                settings.apduTimeoutMs / 1000.0, kConcurrency, window + silentShare);
    std::printf("  measured / bound        %8.2f\n", outcome.seconds / (window + silentShare));
    // Success means that every device was found; the measured time against the bound is printed
    // but does not affect the status.
    return outcome.found == settings.devices ? 0 : 1;
}
