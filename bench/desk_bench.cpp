// desk_bench: what running the plug-in costs, as ratios measured in one run
// on this machine:
//   - one sampling pass through the plug-in against the simulator vs four
//     raw ReadProperty round trips to it (medians; aim <= 1.2);
//   - CPU time per round of the ktohost runner vs per 4-point round of the
//     @bacnet-js/client npm client reading the same simulator (aim <= 1/10);
//   - 1, 10, 100 and 1000 devices in one runner: rounds completed vs
//     expected, CPU share of one core, resident memory per device (aim at
//     1000: every device on its 5-second cadence, < 5 % of a core,
//     < 100 KiB per device).
// The plug-in's own lines in this process go to /dev/null; the figures go
// to standard output.
//
// Usage: desk_bench [--samples N] [--devices N[,N...]]

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bacnet_js_cpu.h"
#include "child_process.h"
#include "pass_latency.h"
#include "runner_scale.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned long kClientRounds = 200;

struct Arguments {
    std::size_t samples = 201;
    std::vector<unsigned int> devices{10, 100, 1000};
};

Arguments Parse(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--samples") {
            arguments.samples = std::stoul(argv[i + 1]);
        } else if (flag == "--devices") {
            arguments.devices.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');)
                arguments.devices.push_back(static_cast<unsigned int>(std::stoul(item)));
        } else {
            throw std::invalid_argument("unknown option " + flag);
        }
    }
    if (argc % 2 == 0) throw std::invalid_argument("every option needs a value");
    return arguments;
}

// Keeps the real standard output for the figures and sends everything else
// written to file descriptor 1 (the plug-in's lines) to /dev/null.
FILE* FiguresOutput()
{
    FILE* figures = fdopen(dup(STDOUT_FILENO), "w");
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    return figures;
}

std::string StartSimulator(ktohost::ChildProcess& simulator)
{
    const std::string prefix = "ktosim: serving on ";
    const auto line = simulator.readLine(10s);
    if (!line || line->rfind(prefix, 0) != 0) throw std::runtime_error("ktosim did not start");
    return line->substr(prefix.size());
}

void ReportScale(FILE* out, const std::vector<deskbench::ScaleRun>& runs)
{
    std::fprintf(out, "scale (runner against ktosim in another process; rounds within 12.5 s of each "
                      "device's start, CPU and memory over a steady 15 s window):\n");
    std::fprintf(out, "  devices  rounds/expected  failed  cpu%%core  cpu/round_us  rss_kib  "
                      "kib/device  start_s  stop_s  exit\n");
    const deskbench::ScaleRun* baseline = runs.empty() ? nullptr : &runs.front();
    for (const auto& run : runs) {
        const double share = 100.0 * run.cpuSeconds / run.windowSeconds;
        const double perRound = run.windowRounds ? 1e6 * run.cpuSeconds / run.windowRounds : 0.0;
        char perDevice[32] = "-";
        if (baseline && run.devices > baseline->devices)
            std::snprintf(perDevice, sizeof perDevice, "%.1f",
                          (static_cast<double>(run.residentKiB) - baseline->residentKiB) /
                              (run.devices - baseline->devices));
        std::fprintf(out, "  %7u  %7lu/%-7lu  %6lu  %8.2f  %12.1f  %7zu  %10s  %7.2f  %6.2f  %4d\n",
                     run.devices, run.rounds, run.roundsExpected, run.failedPasses, share, perRound,
                     run.residentKiB, perDevice, run.startSeconds, run.stopSeconds, run.exitCode);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    try {
        arguments = Parse(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "desk_bench: %s\nusage: desk_bench [--samples N] [--devices N[,N...]]\n",
                     error.what());
        return 2;
    }
    FILE* out = FiguresOutput();
    try {
        std::fprintf(out, "desk_bench: one run on %u hardware thread(s)\n",
                     std::thread::hardware_concurrency());

        const auto latency = deskbench::MeasurePassLatency(DESK_PLUGIN, arguments.samples);
        std::fprintf(out, "pass: plug-in pass median %.1f us, 4 raw round trips median %.1f us, "
                          "ratio %.2f (aim <= 1.2), %zu samples each\n",
                     latency.passMedianUs, latency.rawMedianUs,
                     latency.passMedianUs / latency.rawMedianUs, latency.samples);
        std::fflush(out);

        ktohost::ChildProcess simulator({DESK_KTOSIM, "--port", "0"});
        const std::string peer = StartSimulator(simulator);

        std::vector<deskbench::ScaleRun> runs;
        const deskbench::ScaleSetup setup{DESK_KTOHOST, peer, DESK_WORK_DIR};
        runs.push_back(deskbench::RunScale(setup, 1));
        for (const unsigned int devices : arguments.devices)
            runs.push_back(deskbench::RunScale(setup, devices));
        ReportScale(out, runs);
        std::fflush(out);

        const deskbench::ScaleRun& cpuRun = runs.size() > 1 ? runs[1] : runs[0];
        const double runnerPerRound = 1e6 * cpuRun.cpuSeconds / std::max(1ul, cpuRun.windowRounds);
        if (std::string(DESK_NODE).empty()) {
            std::fprintf(out, "cpu per round: runner %.1f us (%u devices); node not found, no "
                              "@bacnet-js/client figure\n",
                         runnerPerRound, cpuRun.devices);
        } else {
            const auto client = deskbench::MeasureBacnetJsClient(DESK_NODE, DESK_JS_SCRIPT,
                                                                 DESK_INTEROP_DIR, peer, kClientRounds);
            const double clientPerRound = client.cpuMicros / client.rounds;
            std::fprintf(out, "cpu per round: runner %.1f us (%u devices, %lu rounds in %.0f s), "
                              "@bacnet-js/client %.1f us (%lu rounds back to back in %.0f ms; "
                              "%.1f us with node's start), ratio %.3f (aim <= 0.1)\n",
                         runnerPerRound, cpuRun.devices, cpuRun.windowRounds, cpuRun.windowSeconds,
                         clientPerRound, client.rounds, client.wallMillis,
                         client.processCpuMicros / client.rounds, runnerPerRound / clientPerRound);
        }
        simulator.signal(SIGTERM);
        simulator.wait(5s);
    } catch (const std::exception& error) {
        std::fprintf(out, "desk_bench: %s\n", error.what());
        std::fclose(out);
        return 1;
    }
    std::fclose(out);
    return 0;
}
