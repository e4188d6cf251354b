#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "device_state.h"
#include "history_store.h"
#include "plugin_library.h"

namespace ktohost {

struct DeskConfig {
    std::string pluginPath;
    unsigned int devices = 1;
    unsigned int firstDataId = 1;
    std::string peer;  // HOST:PORT of the BACnet/IP device
    unsigned int apduTimeoutMs = 3000;
    Json::Value settings;
    unsigned int rounds = 0;  // per device; 0: no limit
    // Called once, on a sampling thread, when every device completed rounds.
    std::function<void()> onRoundsDone;
};

// The host's side of a desk run: loads the plug-in, creates the devices,
// hands each the newest record of its history, starts it with its settings,
// and then watches every call the devices make into the host: records sent
// and the threshold, alarm and report calls are printed, saved records go
// to the history, complete rounds are counted. The host keeps no journal of
// the calls. One DeskHost at a time: it is the process's host observer.
class DeskHost {
public:
    DeskHost(DeskConfig config, HistoryStore& history);
    ~DeskHost();
    DeskHost(const DeskHost&) = delete;
    DeskHost& operator=(const DeskHost&) = delete;

    // Throws std::exception when the plug-in refuses a device's configuration.
    void start();
    // Deletes every device (their sampling threads end) and stops watching.
    void stop();

private:
    struct Slot {
        std::shared_ptr<hostsim::DeviceState> state;
        std::atomic<bool> started{false};
        std::atomic<unsigned int> rounds{0};
    };

    void startDevice(unsigned int index);
    void restore(KtoSocketDevice& device, unsigned int dataId);
    void observe(const KtoVDevice& device, const hostsim::Call& call);
    void saveHistory(Slot& slot, unsigned int dataId, const hostsim::Call& call);
    Json::Value deviceConfig() const;

    const DeskConfig config_;
    HistoryStore& history_;
    PluginLibrary plugin_;
    std::unique_ptr<Slot[]> slots_;
    std::vector<std::unique_ptr<KtoSocketDevice>> devices_;
    std::atomic<unsigned int> devicesDone_{0};
    bool watching_ = false;
};

}  // namespace ktohost
