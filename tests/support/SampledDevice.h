#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "StdoutCapture.h"
#include "hostsim/device_state.h"

namespace testsupport {

// A device of the loaded plug-in with its output captured and its host
// state at hand. The device goes before the capture.
struct SampledDevice {
    PluginLibrary plugin;
    StdoutCapture capture;
    std::unique_ptr<KtoSocketDevice> device = plugin.create();
    std::shared_ptr<hostsim::DeviceState> state = hostsim::stateOf(device.get());

    hostsim::Journal& journal() { return state->journal; }
    bool start(const std::string& address = "127.0.0.1",
               const Json::Value& settings = SettingsWithMode("0"), unsigned int dataId = 17)
    {
        return InitDevice(*device, dataId, address, settings);
    }
    // The record of the n-th round (0-based), as sent to the host.
    std::vector<unsigned char> sentRecord(std::size_t n) const
    {
        std::size_t seen = 0;
        for (const auto& call : state->journal.calls())
            if (call.op == "SendSP" && seen++ == n) return call.bytes;
        return {};
    }
};

inline std::vector<float> PointValues(const std::vector<unsigned char>& record)
{
    std::vector<float> values(4);
    if (record.size() == 27) std::memcpy(values.data(), record.data() + 4, 16);
    return values;
}

inline std::vector<std::string> Requests(const hostsim::Journal& journal)
{
    std::vector<std::string> out;
    for (const auto& call : journal.calls())
        if (call.op == "Send_Read_Property_Request_Address") out.push_back(call.args.at(1));
    return out;
}

// Holds the sampling thread in the device's n-th request (counted from 1)
// until released or destroyed. Once the journal shows that request, the
// pass before it has ended and stored what it read, and the held pass
// stores nothing until released.
class HeldRequest {
public:
    HeldRequest(hostsim::DeviceState& state, std::size_t n) : gate_(std::make_shared<Gate>())
    {
        auto gate = gate_;
        state.onCall("Send_Read_Property_Request_Address", [gate, n](KtoVDevice&, const hostsim::Call&) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            if (++gate->requests == n) gate->opened.wait(lock, [&] { return gate->open; });
        });
    }
    ~HeldRequest() { release(); }
    HeldRequest(const HeldRequest&) = delete;
    HeldRequest& operator=(const HeldRequest&) = delete;

    void release()
    {
        std::lock_guard<std::mutex> lock(gate_->mutex);
        gate_->open = true;
        gate_->opened.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        std::size_t requests = 0;
        bool open = false;
    };
    std::shared_ptr<Gate> gate_;
};

constexpr std::chrono::milliseconds kPassWait{3000};
constexpr std::chrono::milliseconds kNextPassWait{9000};

}  // namespace testsupport
