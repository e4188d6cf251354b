// desk_bench: what running the plug-in costs, as ratios measured in one run
// on this machine. Four parts, each selectable:
//   pass   a steady-state sampling pass through the plug-in against four
//          raw ReadProperty round trips to the same simulator (aim <= 1.2);
//   cpu    CPU per round of ktohost with N devices against N loops of the
//          @bacnet-js/client npm client and against the thread-per-device
//          floor, side by side over the same window (aim <= 0.3);
//   floor  `ktohost --devices N` as it runs by default beside its
//          like-for-like floor (thread_floor.h) over the same window, for
//          each N: the runner's CPU as a ratio to the floor's, its rounds,
//          descriptors and resident memory per device (aims: <= 1.3, every
//          round, <= 20 KiB per device);
//   scale  `ktohost --devices N` for each N as it runs by default: rounds
//          on cadence, % of one core, KiB per device, threads, address
//          space (aims: every round on cadence, <= 4 % of a core at 1000,
//          <= 50 % at 10 000).
// The plug-in's own lines in this process go to /dev/null; the figures go
// to standard output.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "bacnet_js_cpu.h"
#include "floor_ratio.h"
#include "pass_latency.h"
#include "runner_scale.h"
#include "thread_floor.h"

namespace {

using deskbench::Spread;

// Options not given on the command line keep these values. The validators in main look at given
// text, so a changed default must itself keep to the ranges there, and the three windows to whole
// 5 s periods. warmUp serves both the cpu and the floor part.
struct Arguments {
    std::vector<std::string> parts{"pass", "cpu", "floor", "scale"};
    std::size_t samples = 60;
    unsigned int cpuDevices = 1000;
    unsigned int warmUp = 20;
    unsigned int cpuWindow = 30;
    std::vector<unsigned int> floorDevices{1000, 10000};
    unsigned int floorWindow = 20;
    std::vector<unsigned int> devices{1000, 10000};
    unsigned int window = 30;
    std::string workDir = DESK_WORK_DIR;
};

// Only membership counts: the order of names in --parts does not change the order in which Run
// takes the parts, and a name given twice still runs its part once.
bool Selected(const Arguments& arguments, const std::string& part)
{
    for (const auto& selected : arguments.parts)
        if (selected == part) return true;
    return false;
}

// Keeps the real standard output for the figures and sends everything else
// written to file descriptor 1 (the plug-in's lines) to /dev/null.
FILE* FiguresOutput()
{
    // The duplicate has to be made before descriptor 1 is replaced; it goes on pointing at the
    // real output afterwards.
    FILE* figures = fdopen(dup(STDOUT_FILENO), "w");
    const int null = open("/dev/null", O_WRONLY);
    // Replacing the descriptor itself also catches code that writes through stdout or std::cout,
    // since both end up at descriptor 1. The spare descriptor can then be closed.
    dup2(null, STDOUT_FILENO);
    close(null);
    return figures;
}

// The median with its 10th and 90th percentiles, in microseconds. snprintf cuts the text at the
// buffer's size rather than running past it.
std::string Text(const Spread& spread)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.1f us (p10 %.1f, p90 %.1f)", spread.median, spread.p10, spread.p90);
    return text;
}

void ReportPass(FILE* out, const deskbench::PassLatency& latency)
{
    std::fprintf(out, "pass: %zu samples each, %u devices and %u raw clients on 5 s cadences, "
                      "every sample after a 5 s sleep\n",
                 latency.samples, latency.streams, latency.streams);
    std::fprintf(out, "  steady-state pass, first request to SendSP: median %s\n", Text(latency.pass).c_str());
    std::fprintf(out, "  4 raw round trips, blocking client:        median %s\n", Text(latency.raw).c_str());
    // A ratio of two medians, not a median of ratios: a pass of 1200 us against 1000 us raw prints
    // 1.20 and just meets the aim.
    std::fprintf(out, "  pass / raw: %.2f (aim <= 1.2)\n", latency.pass.median / latency.raw.median);
}

// CPU seconds spread over the rounds done: 1.2 s for 6000 rounds gives 200 us. With no rounds it
// returns 0.0 instead of dividing by zero, so a zero here can also mean that nothing was counted.
double MicrosPerRound(const deskbench::ProcessCpu& cpu)
{
    return cpu.rounds ? 1e6 * cpu.cpuSeconds / cpu.rounds : 0.0;
}

void ReportCpu(FILE* out, const deskbench::CpuComparison& cpu, unsigned int warmUp)
{
    std::fprintf(out, "cpu: %u devices, each read every 5 s; whole-process CPU over the same %.0f s "
                      "window after %u s of warm-up\n",
                 cpu.devices, cpu.windowSeconds, warmUp);
    // The share of a core is CPU time over wall time, so a process with several busy threads can
    // pass 100 %: 45 s of CPU in a 30 s window prints 150 %.
    const auto line = [&](const char* who, const deskbench::ProcessCpu& process) {
        std::fprintf(out, "  %-44s %8.1f us/round  %6lu rounds  %lu failed  %6.2f %% of a core\n", who,
                     MicrosPerRound(process), process.rounds, process.failed,
                     100.0 * process.cpuSeconds / cpu.windowSeconds);
    };
    line("ktohost, history on, output to a file", cpu.runner);
    if (cpu.haveClient) line("@bacnet-js/client, one node process", cpu.client);
    line("thread-per-device floor (blocking reads)", cpu.floor);
    // Both ratios below have the client as their divisor, so without it the report ends after the
    // runner's and the floor's lines.
    if (!cpu.haveClient) {
        std::fprintf(out, "  node not found: no @bacnet-js/client figure\n");
        return;
    }
    // The ratios compare cost per round rather than total CPU, so a reader that completed fewer
    // rounds does not look cheaper just for having done less.
    const double client = MicrosPerRound(cpu.client);
    std::fprintf(out, "  runner / client: %.3f (aim <= 0.3); floor / client: %.3f\n",
                 MicrosPerRound(cpu.runner) / client, MicrosPerRound(cpu.floor) / client);
}

void ReportFloor(FILE* out, const std::vector<deskbench::FloorComparison>& comparisons, unsigned int warmUp)
{
    std::fprintf(out, "floor: ktohost --devices N (built-in simulator, history on, output to a file) beside "
                      "N floor threads on the same simulator; whole-process CPU over the same window after "
                      "%u s of warm-up\n",
                 warmUp);
    std::fprintf(out, "  devices  window_s  runner_cpu%%core  floor_cpu%%core  runner/floor  "
                      "runner_rounds/expected  failed  floor_rounds  runner_fds  runner_kib/device  "
                      "floor_kib/device\n");
    for (const auto& c : comparisons) {
        // Unlike the cpu part, this divides total CPU by total CPU: 3.9 s against 3.0 s gives
        // 1.300. The rounds of both sides are printed beside it, because the ratio means little if
        // one side did less work. A floor with no CPU time measured prints 0.000.
        const double ratio = c.floor.cpuSeconds > 0.0 ? c.runner.cpuSeconds / c.floor.cpuSeconds : 0.0;
        // Memory per device here is the whole process divided by its devices, so the fixed cost of
        // the process is included; ReportScale subtracts a baseline instead.
        std::fprintf(out, "  %7u  %8.0f  %15.2f  %14.2f  %12.3f  %10lu/%-11lu  %6lu  %12lu  %10zu  %17.1f  %16.1f\n",
                     c.devices, c.windowSeconds, 100.0 * c.runner.cpuSeconds / c.windowSeconds,
                     100.0 * c.floor.cpuSeconds / c.windowSeconds, ratio, c.runner.rounds, c.roundsExpected,
                     c.runner.failed, c.floor.rounds, c.runnerAtEnd.descriptors,
                     static_cast<double>(c.runnerAtEnd.residentKiB) / c.devices,
                     static_cast<double>(c.floorAtEnd.residentKiB) / c.devices);
    }
    std::fprintf(out, "  (aims: runner/floor <= 1.3, every round in the window, <= 20 KiB per device; "
                      "kib/device: the whole process's resident memory over its devices)\n");
}

void ReportScale(FILE* out, const std::vector<deskbench::ScaleRun>& runs)
{
    std::fprintf(out, "scale: ktohost --devices N, built-in simulator, history on, output to a file; "
                      "whole process over a steady window\n");
    std::fprintf(out, "  devices  rounds/expected  in_window/expected  period_s(median,p90,max)  failed  "
                      "cpu%%core  cpu/round_us  rss_kib  kib/device  threads  vmsize_mib  start_s  stop_s  exit\n");
    // The first run is the baseline, so runs must not be empty and Run has to put the 1-device run
    // in front.
    const deskbench::ScaleRun& baseline = runs.front();
    for (const auto& run : runs) {
        char perDevice[32] = "-";
        // Growth over the baseline for each added device: from 8000 KiB at 1 device to 27980 KiB
        // at 1000 is 19980 / 999 = 20.0. The baseline row keeps its dash, which also avoids
        // dividing by zero. The cast to double comes before the subtraction, so a run smaller than
        // the baseline gives a negative figure and not a huge unsigned one.
        if (run.devices > baseline.devices)
            std::snprintf(perDevice, sizeof perDevice, "%.1f",
                          (static_cast<double>(run.atEnd.residentKiB) - baseline.atEnd.residentKiB) /
                              (run.devices - baseline.devices));
        // The three periods are joined into one text first, so that the table can pad them as a
        // single column.
        char period[48];
        std::snprintf(period, sizeof period, "%.2f,%.2f,%.2f", run.period.median, run.period.p90, run.period.max);
        // CPU per round uses the rounds of the steady window, the same stretch that cpuSeconds is
        // divided by for the core share; a window with no rounds prints 0.0.
        std::fprintf(out, "  %7u  %7lu/%-7lu  %8lu/%-8lu  %24s  %6lu  %8.2f  %12.1f  %7zu  %10s  %7zu  %10.1f  "
                          "%7.2f  %6.2f  %4d\n",
                     run.devices, run.rounds, run.roundsExpected, run.windowRounds, run.windowRoundsExpected,
                     period, run.failedPasses, 100.0 * run.cpuSeconds / run.windowSeconds,
                     run.windowRounds ? 1e6 * run.cpuSeconds / run.windowRounds : 0.0, run.atEnd.residentKiB,
                     perDevice, run.atEnd.threads, run.atEnd.virtualKiB / 1024.0, run.startSeconds,
                     run.stopSeconds, run.exitCode);
    }
    std::fprintf(out, "  (rounds: each device's rounds within its own first window/5 periods and a half; "
                      "in_window: rounds in the steady window; period: time between two rounds of a device; "
                      "kib/device: resident growth over the 1-device run)\n");
}

// Runs the selected parts one after another, so that they do not compete for the processor. Each
// finished report is flushed before the next long part begins. An exception from any part skips
// the remaining ones, puts its message among the figures and makes the exit status 1.
int Run(const Arguments& arguments, const std::string& self)
{
    // Has to come before any part runs, or the plug-in's lines would mix with the figures.
    FILE* out = FiguresOutput();
    try {
        std::fprintf(out, "desk_bench: one run on %u hardware thread(s)\n", std::thread::hardware_concurrency());
        std::fflush(out);
        if (Selected(arguments, "pass")) {
            ReportPass(out, deskbench::MeasurePassLatency(DESK_PLUGIN, arguments.samples));
            std::fflush(out);
        }
        if (Selected(arguments, "cpu")) {
            // Filled by position in the order of CpuSetup's fields. They are all strings, so two
            // swapped entries would still compile. An empty DESK_NODE leaves the client out.
            const deskbench::CpuSetup setup{DESK_KTOHOST, DESK_KTOSIM, DESK_NODE, DESK_JS_SCRIPT,
                                            DESK_INTEROP_DIR, self, arguments.workDir};
            ReportCpu(out,
                      deskbench::CompareCpu(setup, arguments.cpuDevices, std::chrono::seconds(arguments.warmUp),
                                            std::chrono::seconds(arguments.cpuWindow)),
                      arguments.warmUp);
            std::fflush(out);
        }
        if (Selected(arguments, "floor")) {
            const deskbench::RunnerSetup setup{DESK_KTOHOST, arguments.workDir};
            std::vector<deskbench::FloorComparison> comparisons;
            // The counts run in turn and are gathered first; the table is printed once all of them
            // have finished.
            for (const unsigned int devices : arguments.floorDevices)
                comparisons.push_back(deskbench::CompareWithFloor(setup, self, devices,
                                                                  std::chrono::seconds(arguments.warmUp),
                                                                  std::chrono::seconds(arguments.floorWindow)));
            ReportFloor(out, comparisons, arguments.warmUp);
            std::fflush(out);
        }
        if (Selected(arguments, "scale")) {
            const deskbench::RunnerSetup setup{DESK_KTOHOST, arguments.workDir};
            std::vector<deskbench::ScaleRun> runs;
            // The baseline that ReportScale subtracts, always run and always first, over a single
            // 5 s period.
            runs.push_back(deskbench::RunScale(setup, 1, std::chrono::seconds(5)));
            for (const unsigned int devices : arguments.devices)
                runs.push_back(deskbench::RunScale(setup, devices, std::chrono::seconds(arguments.window)));
            ReportScale(out, runs);
        }
    } catch (const std::exception& error) {
        std::fprintf(out, "desk_bench: %s\n", error.what());
        std::fclose(out);
        return 1;
    }
    std::fclose(out);
    return 0;
}

}  // namespace

// Serves two uses: the benchmark itself, and the floor process that CompareCpu starts from this
// same program. The exit status is 2 for a bad command line.
int main(int argc, char** argv)
{
    CLI::App app{"desk_bench: what running the plug-in costs, as ratios measured in one run"};
    Arguments arguments;
    // The delimiter allows "pass,cpu" as one argument, and each name is checked by itself.
    app.add_option("--parts", arguments.parts, "which parts to run: pass, cpu, floor, scale")
        ->delimiter(',')
        ->check(CLI::IsMember({"pass", "cpu", "floor", "scale"}))
        ->capture_default_str();
    app.add_option("--samples", arguments.samples, "pass: timed samples of each kind")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--cpu-devices", arguments.cpuDevices, "cpu: devices, client loops and floor threads")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--warm-up", arguments.warmUp, "cpu, floor: seconds before the window")->capture_default_str();
    // CLI11 takes an empty string as accepted and any other as the error message: 30 passes, 32
    // does not. Text that is no number reads as 0 and passes here, which is why it is combined
    // with Range. CompareCpu throws on a broken period too, but only once the part runs.
    const CLI::Validator wholePeriods(
        [](const std::string& text) {
            return std::strtoul(text.c_str(), nullptr, 10) % 5 == 0 ? std::string()
                                                                   : std::string("needs whole 5 s periods");
        },
        "multiple of 5");
    app.add_option("--cpu-window", arguments.cpuWindow, "cpu: seconds of the window, whole 5 s periods")
        ->check(CLI::Range(5, 3600) & wholePeriods)
        ->capture_default_str();
    app.add_option("--floor-devices", arguments.floorDevices, "floor: device counts")
        ->delimiter(',')
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--floor-window", arguments.floorWindow, "floor: seconds of the window, whole 5 s periods")
        ->check(CLI::Range(5, 3600) & wholePeriods)
        ->capture_default_str();
    // Starts at 2 because the 1-device run is added by Run, and growth per device needs more
    // devices than the baseline has.
    app.add_option("--devices", arguments.devices, "scale: device counts, besides the 1-device baseline")
        ->delimiter(',')
        ->check(CLI::Range(2, 100000))
        ->capture_default_str();
    app.add_option("--window", arguments.window, "scale: seconds of the window, whole 5 s periods")
        ->check(CLI::Range(5, 3600) & wholePeriods)
        ->capture_default_str();
    app.add_option("--work-dir", arguments.workDir, "where the runs' output and history files go")
        ->check(CLI::ExistingDirectory)
        ->capture_default_str();

    std::string floorPeer;
    unsigned int floorDevices = 1;
    // The name and its --peer and --devices options must match the argument list that CompareCpu
    // builds.
    CLI::App* floor = app.add_subcommand("thread-floor", "run the thread-per-device floor (used by the cpu part)");
    floor->add_option("--peer", floorPeer, "HOST:PORT of a simulator every thread reads; none: the built-in one");
    floor->add_option("--devices", floorDevices, "threads")->check(CLI::Range(1, 100000));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // A request for help counts as success and returns 0; every other parse error becomes 2,
        // apart from the 1 of a failed run.
        return app.exit(error) == 0 ? 0 : 2;
    }

    if (*floor) return deskbench::RunThreadFloor(floorPeer, floorDevices);
    // The link resolves to the running program's own file, so CompareCpu can start it again
    // whatever argv[0] or the current directory is.
    return Run(arguments, std::filesystem::read_symlink("/proc/self/exe"));
}
