#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bacnet_script.h"
#include "journal.h"

class KtoVDevice;

namespace hostsim {

// What the stand-in host's services return; settable per device.
struct Results {
    int sendSP = 1;
    bool initSetting = true;
    int checkThreshold = 1;
    bool checkAOReport = true;
    int checkThresholdBool = 1;
    bool doBatchCheckThreshold = false;
    int saveDeviceHistory = 1;
};

// Runs after a call has been journaled, on the calling thread, before the
// host call returns; may change the device's host members or throw.
using Hook = std::function<void(KtoVDevice&, const Call&)>;

// Sees every call of a device, after its journal entry and hook.
using Observer = std::function<void(const KtoVDevice&, const Call&)>;

// The stand-in host's view of one device: its journal, its results, its
// hooks, its observer and the transport its BACnet base uses.
class DeviceState {
public:
    DeviceState();

    // Every call, for tests to read; kept unless journaling is turned off
    // (a host that shows the calls as they come keeps none).
    Journal journal;
    void setJournaling(bool on);
    void setObserver(Observer observer);

    Results results() const;
    void setResults(const Results& results);

    void onCall(const std::string& op, Hook hook);
    Hook hookFor(const std::string& op) const;

    // The scripted transport, active until another one is set.
    ScriptedBacnet& script();
    void setTransport(std::shared_ptr<bacnet::Transport> transport);
    std::shared_ptr<bacnet::Transport> transport() const;
    // Cancels the device's exchanges: a Receive() waiting now, and every
    // later one, returns 0 at once, also through a transport set later. For a host that is about to delete the
    // device, so that its sampling thread ends without waiting out a
    // timeout. Safe from any thread.
    void cancelExchanges();

    // Journals the call, then runs its hook and the observer.
    void record(KtoVDevice& device, const Call& call);

private:
    mutable std::mutex mutex_;
    Results results_;
    bool journaling_ = true;
    Observer observer_;
    std::map<std::string, Hook> hooks_;
    std::shared_ptr<ScriptedBacnet> script_;
    std::shared_ptr<bacnet::Transport> transport_;
    bool cancelled_ = false;
};

// The state of a live device; stays valid for its holder after the device is gone.
std::shared_ptr<DeviceState> stateOf(const KtoVDevice* device);

// Used by the host's own operations. stateFor is stateOf for the calls a
// device makes on its own threads: valid while the device lives, and found
// without the registry's lock when the thread asked for the same device last.
void registerDevice(const KtoVDevice* device);
void unregisterDevice(const KtoVDevice* device);
DeviceState* stateFor(const KtoVDevice* device);
void record(KtoVDevice& device, const Call& call);

}  // namespace hostsim
