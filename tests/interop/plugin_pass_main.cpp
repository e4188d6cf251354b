// bacnet_plugin_pass: loads the plug-in as a host does, points one device at
// a BACnet/IP device and waits for its first complete sampling pass; then
// prints the four values of the record it sent, one line per point:
//   INSTANCE ok VALUE
// The plug-in's own lines come first. Exits 1 when no round completes.
//   bacnet_plugin_pass PLUGIN HOST:PORT

#include <cstdio>
#include <cstring>
#include <iostream>

#include "support/PluginLibrary.h"
#include "hostsim/device_state.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: bacnet_plugin_pass PLUGIN HOST:PORT\n";
        return 2;
    }
    try {
        testsupport::PluginLibrary plugin(argv[1]);
        auto device = plugin.create();
        auto state = hostsim::stateOf(device.get());
        Json::Value config(Json::objectValue);
        config["address"] = argv[2];
        config["transport"] = "bacnet/ip";
        config["apduTimeoutMs"] = 2000;
        device->Init(std::weak_ptr<KtoController>(), 17, config);
        device->InitSetting(testsupport::SettingsWithMode("0"));
        if (!state->journal.waitForCount("SendSP", 1, std::chrono::seconds(10))) return 1;
        device.reset();
        for (const auto& call : state->journal.calls()) {
            if (call.op != "SendSP") continue;
            float values[4];
            std::memcpy(values, call.bytes.data() + 4, sizeof values);
            for (int i = 0; i < 4; ++i)
                std::printf("%d ok %.9g\n", 3000367 + i, static_cast<double>(values[i]));
            break;
        }
    } catch (const std::exception& error) {
        std::cerr << "bacnet_plugin_pass: " << error.what() << "\n";
        return 2;
    }
    return 0;
}
