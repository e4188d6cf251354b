#pragma once

#include <chrono>
#include <cstring>
#include <memory>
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

constexpr std::chrono::milliseconds kPassWait{3000};
constexpr std::chrono::milliseconds kNextPassWait{9000};

}  // namespace testsupport
