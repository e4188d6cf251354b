#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <json/value.h>

#include "device_state.h"
#include "desk_host/device_summary.h"
#include "history/history_store.h"
#include "desk_host/host_event.h"
#include "setup/plugin_library.h"

namespace ktohost {

// One device of a desk run.
struct DeskDevice {
    unsigned int dataId = 1;
    std::string peer;  // HOST:PORT of the BACnet/IP device it reads
    // HOST:PORT its socket binds, sharing the port; empty: an ephemeral port.
    std::string local;
    // Shared by the devices of one settings file: a copy each would cost
    // a large run kilobytes per device.
    std::shared_ptr<const Json::Value> settings;
    std::string label;  // the site file's, carried by the device's events; may be empty
};

struct DeskConfig {
    // Started in this order; data ids are distinct.
    std::vector<DeskDevice> devices;
    unsigned int apduTimeoutMs = 3000;
    // A device stops alone after its rounds, or once it failed
    // failedPassLimit passes in a row; 0: no limit.
    unsigned int rounds = 0;
    unsigned int failedPassLimit = 0;
    // Called once, on the host's own thread, when every device has stopped.
    std::function<void()> onEnd;
    // Asked between device starts: true stops starting further devices.
    std::function<bool()> stopRequested;
    // Only failures among the host's own lines (the events are unchanged).
    bool quiet = false;
};

// The host's side of a desk run: creates the plug-in's devices, hands each
// the newest record of its history, starts it with its settings, and then
// watches every call the devices make into the host. Each fact becomes a
// HostEvent for every sink (the host lines, the events file, ...); saved
// records go to the history; rounds and failed passes are counted, and a
// device that completed its rounds or failed too many passes in a row is
// stopped alone. Each device has its own observer; the host keeps no
// journal of the calls.
class DeskHost {
public:
    DeskHost(DeskConfig config, const PluginLibrary& plugin, HistoryStore& history);
    ~DeskHost();
    DeskHost(const DeskHost&) = delete;
    DeskHost& operator=(const DeskHost&) = delete;

    // Before start: the sink gets every event from then on; it must outlive
    // the host.
    void addSink(HostEventSink& sink);

    // Throws std::exception when the plug-in refuses a device's configuration.
    void start();
    // Cancels every device's waiting exchange, deletes the devices (their
    // sampling threads end) and stops watching.
    void stop();

    // One per device created, in the order of the configuration; each says
    // why the device stopped.
    std::vector<DeviceSummary> summaries() const;

private:
    struct Slot {
        std::unique_ptr<KtoSocketDevice> device;  // none once it is deleted
        std::shared_ptr<hostsim::DeviceState> state;
        std::atomic<bool> started{false};
        std::atomic<bool> initialised{false};  // its InitSetting returned
        std::atomic<bool> stopping{false};     // it reached its rounds or the limit
        std::atomic<bool> queued{false};       // handed to the stopper
        mutable std::mutex mutex;  // guards what follows
        DeviceSummary summary;
        unsigned int failedInRow = 0;
        std::string requestedObject;
        std::chrono::steady_clock::time_point requestedAt;
    };

    void startDevice(std::size_t index);
    // The device stops alone, for that reason; the first reason counts.
    void stopDevice(Slot& slot, DeviceSummary::Stop reason);
    void queueStop(Slot& slot);
    void runStopper();
    // Cancels the devices' waiting exchanges and deletes them side by side.
    void deleteDevices(const std::vector<std::size_t>& indices);
    Slot* slotOf(unsigned int dataId);
    void restore(KtoSocketDevice& device, unsigned int dataId);
    void observe(const KtoVDevice& device, const hostsim::Call& call);
    void exchangeDone(Slot& slot, unsigned int dataId);
    void exchangeFailed(Slot& slot, unsigned int dataId, const std::string& reason);
    HostEvent exchangeEvent(HostEvent::Kind kind, Slot& slot, unsigned int dataId) const;
    const std::string& peerOf(unsigned int dataId) const;
    void recordSent(Slot& slot, const HostEvent& event);
    void saveHistory(Slot& slot, unsigned int dataId, const hostsim::Call& call);
    void publish(HostEvent event);
    void end();
    Json::Value deviceConfig(const DeskDevice& device) const;

    const DeskConfig config_;
    const PluginLibrary& plugin_;
    HistoryStore& history_;
    std::vector<HostEventSink*> sinks_;
    std::unique_ptr<Slot[]> slots_;
    // Data id to index of devices and slots; fixed at construction. Looked
    // up on every host call of every device.
    std::unordered_map<unsigned int, std::size_t> indexOf_;
    std::atomic<std::size_t> devicesStopped_{0};
    std::atomic<bool> ended_{false};
    std::atomic<bool> stopping_{false};
    // The devices that stop alone are deleted on a thread of their own:
    // never on their own sampling thread, and never while their start runs.
    std::thread stopper_;
    std::mutex stopMutex_;  // guards what follows
    std::condition_variable stopWake_;
    std::vector<std::size_t> toStop_;
    bool stopperEnds_ = false;
};

}  // namespace ktohost
