// stop_latency: how long ktohost takes from a stop signal to its exit while
// every device waits for an answer that would take a minute (50 devices,
// APDU timeout 60 s, a loopback peer that never answers).
//   stop_latency [RUNS]   (default 10 runs per signal)

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bacnet/udp_socket.h"
#include "base/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned int kDevices = 50;

// Milliseconds from the signal to the exit, or a negative number when the
// run did not get to its waiting state or did not end.
double OneStop(int signal, const std::string& peer, const std::string& history)
{
    std::remove(history.c_str());
    ktohost::ChildProcess runner({STOP_KTOHOST, "--devices", std::to_string(kDevices), "--peer", peer,
                                  "--apdu-timeout", "60000", "--history", history});
    unsigned int waiting = 0;
    const auto deadline = Clock::now() + 60s;
    while (waiting < kDevices && Clock::now() < deadline) {
        const auto line = runner.readLine(1s);
        if (!line && runner.outputEnded()) return -1.0;
        if (line && *line == "hzqr_tvkprobe3::RefreshStatus") ++waiting;
    }
    // Let every device reach its receive.
    std::this_thread::sleep_for(100ms);
    const auto signalled = Clock::now();
    runner.signal(signal);
    while (runner.readLine(100ms) || !runner.outputEnded()) {
        if (Clock::now() - signalled > 30s) return -1.0;
    }
    const auto status = runner.wait(30s);
    if (!status || *status != 0) return -1.0;
    return std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    bacnet::UdpSocket silent({0x7F000001u, 0});
    const std::string peer = "127.0.0.1:" + std::to_string(silent.local().port);
    const std::string history = std::string(STOP_WORK_DIR) + "/stop_latency.db";
    std::printf("stop latency, %u devices waiting with a 60 s APDU timeout, %d runs per signal\n", kDevices,
                runs);
    for (const auto& [signal, name] :
         {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}}) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const double ms = OneStop(signal, peer, history);
            if (ms < 0) {
                std::printf("%s: run %d did not stop cleanly\n", name, run + 1);
                return 1;
            }
            times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        std::printf("%-8s median %6.1f ms  min %6.1f ms  max %6.1f ms\n", name, times[times.size() / 2],
                    times.front(), times.back());
    }
    std::remove(history.c_str());
    return 0;
}
