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

// The stand-in host's view of one device: its journal, its results, its
// hooks and the transport its BACnet base uses.
class DeviceState {
public:
    DeviceState();

    Journal journal;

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

private:
    mutable std::mutex mutex_;
    Results results_;
    std::map<std::string, Hook> hooks_;
    std::shared_ptr<ScriptedBacnet> script_;
    std::shared_ptr<bacnet::Transport> transport_;
    bool cancelled_ = false;
};

// The state of a live device; stays valid for its holder after the device is gone.
std::shared_ptr<DeviceState> stateOf(const KtoVDevice* device);

// Sees every call of every device, after its journal entry and hook.
using Observer = std::function<void(const KtoVDevice&, const Call&)>;
void setObserver(Observer observer);

// Used by the host's own operations.
void registerDevice(const KtoVDevice* device);
void unregisterDevice(const KtoVDevice* device);
void record(KtoVDevice& device, Call call);

}  // namespace hostsim
