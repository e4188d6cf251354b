#include "pass_latency.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/udp_bacnet_transport.h"
#include "device_state.h"
#include "plugin_library.h"

namespace deskbench {

namespace {

using Clock = std::chrono::steady_clock;
using bacnet::BacnetSimulator;
using bacnet::UdpBacnetTransport;

constexpr std::size_t kWarmUp = 5;
constexpr std::chrono::seconds kPassLimit{10};

// The observer's view of the pass under way.
class PassClock {
public:
    void see(const hostsim::Call& call)
    {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        if (call.op == "Send_Read_Property_Request_Address" && !started_) {
            started_ = true;
            start_ = now;
        } else if (call.op == "SendSP") {
            end_ = now;
        } else if (call.op == "SaveDeviceHistory") {
            done_ = true;
            changed_.notify_all();
        }
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = done_ = false;
    }
    double waitMicros()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, kPassLimit, [this] { return done_; }))
            throw std::runtime_error("no complete pass within 10 s");
        return std::chrono::duration<double, std::micro>(end_ - start_).count();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool done_ = false;
    Clock::time_point start_;
    Clock::time_point end_;
};

double PluginPass(const ktohost::PluginLibrary& plugin, const std::string& peer, PassClock& clock)
{
    Json::Value config(Json::objectValue);
    config["address"] = peer;
    config["transport"] = "bacnet/ip";
    Json::Value settings(Json::objectValue);
    settings["appSetting"]["b_mode"] = "0";
    clock.reset();
    auto device = plugin.create();
    hostsim::stateOf(device.get())->setObserver(
        [&clock](const KtoVDevice&, const hostsim::Call& call) { clock.see(call); });
    device->Init(std::weak_ptr<KtoController>(), 1, config);
    device->InitSetting(settings);
    return clock.waitMicros();
}

double RawRoundTrips(const BacnetSimulator& simulator)
{
    UdpBacnetTransport transport(simulator.endpoint());
    const auto start = Clock::now();
    for (std::uint32_t instance = BacnetSimulator::kFirstInstance;
         instance <= BacnetSimulator::kLastInstance; ++instance) {
        float value = 0.0f;
        std::string problem;
        if (!transport.send(0, instance, 85, 0xFFFFFFFFu) || !transport.receive(value, problem))
            throw std::runtime_error("raw read of " + std::to_string(instance) + " failed: " + problem);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

}  // namespace

PassLatency MeasurePassLatency(const std::string& pluginPath, std::size_t samples)
{
    BacnetSimulator simulator;
    const std::string peer = simulator.endpoint().text();
    ktohost::PluginLibrary plugin(pluginPath);
    PassClock clock;

    std::vector<double> passes;
    std::vector<double> raws;
    for (std::size_t i = 0; i < kWarmUp + samples; ++i) {
        const double pass = PluginPass(plugin, peer, clock);
        const double raw = RawRoundTrips(simulator);
        if (i < kWarmUp) continue;
        passes.push_back(pass);
        raws.push_back(raw);
    }
    return {samples, Median(passes), Median(raws)};
}

}  // namespace deskbench
