/*
 * Measures the CPU time and the rounds of up to three readers of the same load over one shared
 * window: the ktohost runner, the thread floor and, when a node path is set, the npm client.
 * CompareCpu gives each reader a simulator process of its own, waits until they have all started,
 * and only then places the window relative to the runner's last device start. CPU figures are
 * differences between a reading at the opening and one at the end. Floor and client rounds are
 * differences too, while the runner's are counted by time from its log.
 */
#include "bacnet_js_cpu.h"

#include <signal.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/child_process.h"
#include "counting_process.h"
#include "followed_runner.h"

namespace deskbench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kStartLimit = 120s;
constexpr auto kPeriod = 5s;
constexpr auto kBetweenBursts = 2500ms;

// A ktosim process of its own; its address.
class Simulator {
public:
    explicit Simulator(const std::string& ktosim) : process_({ktosim, "--port", "0"})
    {
        const std::string prefix = "ktosim: serving on ";
        // No line within 10 s, or one that starts differently, throws; the rest of a matching line
        // is kept as the address the readers are given.
        const auto line = process_.readLine(10s);
        if (!line || line->rfind(prefix, 0) != 0) throw std::runtime_error("ktosim did not start");
        peer_ = line->substr(prefix.size());
    }
    ~Simulator()
    {
        process_.signal(SIGTERM);
        process_.wait(5s);
    }
    const std::string& peer() const { return peer_; }

private:
    ktohost::ChildProcess process_;
    std::string peer_;
};

}  // namespace

CpuComparison CompareCpu(const CpuSetup& setup, unsigned int devices, std::chrono::seconds warmUp,
                         std::chrono::seconds window)
{
    // Rounds repeat every 5 s, so a 30 s window holds six periods, while 32 s would count a part
    // of one.
    if (window % kPeriod != Clock::duration::zero())
        throw std::invalid_argument("the cpu window needs whole 5 s periods");
    CpuComparison comparison;
    comparison.devices = devices;
    comparison.haveClient = !setup.node.empty();

    // Declared before the readers, so destroyed after them: each simulator outlives the process
    // that reads from it.
    Simulator runnerPeer(setup.ktosim);
    Simulator floorPeer(setup.ktosim);
    std::unique_ptr<Simulator> clientPeer;
    FollowedRunner runner({setup.ktohost, setup.workDir}, devices, runnerPeer.peer(), "cpu-runner");
    CountingProcess floor({setup.self, "thread-floor", "--peer", floorPeer.peer(), "--devices",
                           std::to_string(devices)},
                          "cpu-floor", setup.workDir);
    std::unique_ptr<CountingProcess> client;
    if (comparison.haveClient) {
        clientPeer = std::make_unique<Simulator>(setup.ktosim);
        client = std::make_unique<CountingProcess>(
            std::vector<std::string>{setup.node, setup.script, clientPeer->peer(), std::to_string(devices),
                                     setup.interopDir},
            "cpu-client", setup.workDir);
    }
    runner.waitForStart(kStartLimit);
    floor.waitForLine("started ");
    if (client) client->waitForLine("started ");

    // The runner's devices start back to back, so their rounds come in one
    // burst per period: the window opens and closes between two bursts.
    auto windowStart = runner.log().lastStart() + kBetweenBursts;
    while (windowStart < Clock::now() + warmUp) windowStart += kPeriod;
    // The start moved in steps of 5 s, which keeps its 2.5 s distance from the bursts.
    const auto windowEnd = windowStart + window;
    runner.followUntil(windowStart);
    // CPU times are read back to back before counts(), which may wait for an answer and would push
    // the readings apart.
    const double runnerCpu = runner.process().cpuSeconds();
    const double floorCpu = floor.process().cpuSeconds();
    const double clientCpu = client ? client->process().cpuSeconds() : 0.0;
    const ProcessCpu floorBefore = floor.counts();
    const ProcessCpu clientBefore = client ? client->counts() : ProcessCpu();

    runner.followUntil(windowEnd);
    comparison.runner.cpuSeconds = runner.process().cpuSeconds() - runnerCpu;
    comparison.floor.cpuSeconds = floor.process().cpuSeconds() - floorCpu;
    if (client) comparison.client.cpuSeconds = client->process().cpuSeconds() - clientCpu;
    const ProcessCpu floorAfter = floor.counts();
    comparison.floor.rounds = floorAfter.rounds - floorBefore.rounds;
    comparison.floor.failed = floorAfter.failed - floorBefore.failed;
    if (client) {
        const ProcessCpu clientAfter = client->counts();
        comparison.client.rounds = clientAfter.rounds - clientBefore.rounds;
        comparison.client.failed = clientAfter.failed - clientBefore.failed;
    }
    // Following a little past the end lets lines about the last rounds arrive before they are
    // counted.
    runner.followUntil(windowEnd + 500ms);
    comparison.runner.rounds = runner.log().roundsBetween(windowStart, windowEnd);
    comparison.runner.failed = runner.log().failuresBetween(windowStart, windowEnd);
    comparison.windowSeconds = std::chrono::duration<double>(window).count();
    return comparison;
}

}  // namespace deskbench
