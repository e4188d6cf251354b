/*
 * Measures how long a sampling pass takes through the plug-in and how long the same four reads
 * take through a bare client, both against one simulator in this process. MeasurePassLatency
 * starts devices and raw clients in alternating time slots; the devices' host calls reach
 * PassTimes through observers, while each RawStream times itself on its own thread. The main
 * thread polls until enough passes are in or a deadline is reached, destroys the devices, collects
 * the raw samples and reduces both sets to spreads.
 */
#include "pass_latency.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bacnet/bacnet_simulator.h"
#include "device_state.h"
#include "setup/plugin_library.h"
#include "raw_bacnet_client.h"

namespace deskbench {

namespace {

using Clock = std::chrono::steady_clock;
using bacnet::BacnetSimulator;
using namespace std::chrono_literals;

constexpr unsigned int kStreams = 10;
constexpr std::chrono::milliseconds kPeriod = 5s;
// 5000 ms / 20 = 250 ms. Devices start at 0, 500, ... 4500 ms and raw clients at 250, 750, ...
// 4750 ms of the period.
constexpr auto kSlot = kPeriod / (2 * kStreams);

double Micros(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

// Times every device's passes from what it calls into the host, as the
// runner's host watches them: through the device's observer, no journal.
class PassTimes {
public:
    // To be called before the device's Init, so that its first pass is seen and can be left out.
    // The observer keeps the Pass alive through the shared pointer but holds a plain pointer to
    // this object, which must therefore outlive the device's calls.
    void watch(KtoVDevice& device)
    {
        auto pass = std::make_shared<Pass>();
        const auto state = hostsim::stateOf(&device);
        state->setJournaling(false);
        state->setObserver([this, pass](const KtoVDevice&, const hostsim::Call& call) { see(*pass, call); });
    }

    std::size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_.size();
    }

    std::vector<double> samples() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }

private:
    // Only the device's own sampling thread touches its pass.
    struct Pass {
        Clock::time_point start;
        bool open = false;
        unsigned int completed = 0;
    };

    void see(Pass& pass, const hostsim::Call& call)
    {
        // Read before the comparisons and the lock, so that their cost does not delay the end time
        // of a pass.
        const auto now = Clock::now();
        // The request for the first instance opens a pass. If no SendSP followed the previous one,
        // its start is simply overwritten and it yields no sample.
        if (call.op == "Send_Read_Property_Request_Address" && call.args.size() > 1 &&
            call.args[1] == std::to_string(BacnetSimulator::kFirstInstance)) {
            pass.start = now;
            pass.open = true;
        } else if (call.op == "SendSP" && pass.open) {
            pass.open = false;
            // The first completed pass is counted but not stored.
            if (++pass.completed > 1) {
                std::lock_guard<std::mutex> lock(mutex_);
                samples_.push_back(Micros(now - pass.start));
            }
        }
    }

    // Guards samples_, which the devices' sampling threads append to while the main thread polls
    // count().
    mutable std::mutex mutex_;
    std::vector<double> samples_;
};

// A raw client on its own cadence: sleep until its next turn, four round
// trips, timed from the first send to the last answer.
class RawStream {
public:
    RawStream(const bacnet::Endpoint& peer, Clock::time_point first, std::size_t rounds)
        : client_(peer), thread_([this, first, rounds] { run(first, rounds); })
    {
    }
    ~RawStream()
    {
        // The flag is looked at only between rounds, so the join may last until the current sleep
        // and round are over. After finish() there is nothing left to join.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    // Waits for the last round; throws what ended the stream early.
    std::vector<double> finish()
    {
        // After the join the thread's results can be read without a lock. It also means finish()
        // can be called only once.
        thread_.join();
        if (!problem_.empty()) throw std::runtime_error(problem_);
        return samples_;
    }

private:
    void run(Clock::time_point next, std::size_t rounds)
    {
        try {
            // Makes rounds + 1 turns, the first of them untimed. The next turn is counted from the
            // planned time, not from the end of the last round, so the phase does not drift.
            for (std::size_t round = 0; round <= rounds && !stop_; ++round, next += kPeriod) {
                std::this_thread::sleep_until(next);
                const auto start = Clock::now();
                for (auto instance = BacnetSimulator::kFirstInstance;
                     instance <= BacnetSimulator::kLastInstance; ++instance)
                    client_.readAnalogInput(instance);
                if (round > 0) samples_.push_back(Micros(Clock::now() - start));
            }
        } catch (const std::exception& error) {
            // An exception leaving the thread function would end the whole program, so its text is
            // kept for finish() to throw.
            problem_ = error.what();
        }
    }

    RawBacnetClient client_;
    std::atomic<bool> stop_{false};
    std::vector<double> samples_;
    std::string problem_;
    // Declared last on purpose: members are built in this order, and the thread uses all the
    // others as soon as it starts.
    std::thread thread_;
};

Json::Value DeviceConfig(const std::string& peer)
{
    Json::Value config(Json::objectValue);
    config["address"] = peer;
    config["transport"] = "bacnet/ip";
    return config;
}

Json::Value DeviceSettings()
{
    Json::Value settings(Json::objectValue);
    settings["appSetting"]["b_mode"] = "0";
    return settings;
}

}  // namespace

PassLatency MeasurePassLatency(const std::string& pluginPath, std::size_t samples)
{
    BacnetSimulator simulator;
    const std::string peer = simulator.endpoint().text();
    ktohost::PluginLibrary plugin(pluginPath);
    PassTimes times;

    // Rounds up to whole rounds of all streams: 95 samples need (95 + 9) / 10 = 10 rounds, which
    // give up to 100.
    const std::size_t rounds = (samples + kStreams - 1) / kStreams;
    const auto start = Clock::now() + kSlot;
    std::vector<std::unique_ptr<KtoSocketDevice>> devices;
    std::vector<std::unique_ptr<RawStream>> raws;
    for (unsigned int stream = 0; stream < kStreams; ++stream) {
        const auto devicePhase = start + 2 * stream * kSlot;
        // The raw client is created before the wait for the device's phase; its own thread sleeps
        // until one slot later.
        raws.push_back(std::make_unique<RawStream>(simulator.endpoint(), devicePhase + kSlot, rounds));
        std::this_thread::sleep_until(devicePhase);
        auto device = plugin.create();
        times.watch(*device);
        device->Init(std::weak_ptr<KtoController>(), stream + 1, DeviceConfig(peer));
        device->InitSetting(DeviceSettings());
        devices.push_back(std::move(device));
    }
    // Each device needs one pass more than rounds. With 10 rounds the last device begins its 11th
    // pass at about 4.5 + 50 = 54.5 s, within the limit of 60 s.
    const auto limit = start + (rounds + 2) * kPeriod;
    while (times.count() < rounds * kStreams && Clock::now() < limit) std::this_thread::sleep_for(100ms);
    // The devices go first, while the plug-in's library and the observers' target still exist.
    devices.clear();

    std::vector<double> raw;
    for (auto& stream : raws) {
        const auto own = stream->finish();
        raw.insert(raw.end(), own.begin(), own.end());
    }
    PassLatency latency;
    const auto passes = times.samples();
    if (passes.empty()) throw std::runtime_error("no steady-state pass completed");
    // The two sets can differ in size, for example when the deadline cut the passes short. The
    // smaller size is reported, though each spread uses its full set.
    latency.samples = std::min(passes.size(), raw.size());
    latency.streams = kStreams;
    latency.pass = SpreadOf(passes);
    latency.raw = SpreadOf(raw);
    return latency;
}

}  // namespace deskbench
