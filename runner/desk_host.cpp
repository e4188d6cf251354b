/*
 * Runs a set of plug-in devices and follows them through one process-wide observer. start()
 * installs the observer and then creates, restores and starts the devices one after another; from
 * then on their calls arrive in observe(), which prints them and passes history saves to
 * saveHistory(). The result callback there counts rounds and reports when the last device is done.
 * Slots are found by data id minus the first data id, and their counters are atomic because calls
 * and results may come on other threads. stop() undoes this in reverse and may be called more than
 * once.
 */
#include "desk_host.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "host_lines.h"
#include "record_view.h"

namespace ktohost {

namespace {

// Devices are deleted side by side at the end: each may be waiting for an
// answer up to its APDU timeout before its thread can end.
constexpr std::size_t kStopThreads = 16;

}  // namespace

// Members are initialised in the order the class declares them. config_ must stay first there,
// since plugin_ and slots_ read it after the parameter was moved from.
DeskHost::DeskHost(DeskConfig config, HistoryStore& history)
    : config_(std::move(config)),
      history_(history),
      plugin_(config_.pluginPath),
      slots_(new Slot[config_.devices])
{
}

DeskHost::~DeskHost()
{
    stop();
}

Json::Value DeskHost::deviceConfig() const
{
    Json::Value config(Json::objectValue);
    config["address"] = config_.peer;
    config["transport"] = "bacnet/ip";
    config["apduTimeoutMs"] = config_.apduTimeoutMs;
    return config;
}

void DeskHost::start()
{
    // Set before any device exists, so that calls made during Init, restore and InitSetting are
    // seen too.
    hostsim::setObserver(
        [this](const KtoVDevice& device, const hostsim::Call& call) { observe(device, call); });
    watching_ = true;
    hostLine(std::to_string(config_.devices) + " device(s), data id " +
             std::to_string(config_.firstDataId) +
             (config_.devices > 1
                  ? ".." + std::to_string(config_.firstDataId + config_.devices - 1)
                  : std::string()) +
             ", reading " + config_.peer + " over bacnet/ip, APDU timeout " +
             std::to_string(config_.apduTimeoutMs) + " ms");
    devices_.reserve(config_.devices);
    for (unsigned int index = 0; index < config_.devices; ++index) startDevice(index);
}

void DeskHost::startDevice(unsigned int index)
{
    const unsigned int dataId = config_.firstDataId + index;
    auto device = plugin_.create();
    Slot& slot = slots_[index];
    slot.state = hostsim::stateOf(device.get());
    KtoSocketDevice& created = *device;
    // Stored before Init: if Init throws, the device is still owned here and stop() deletes it.
    // The reference stays valid, as moving the pointer does not move the object.
    devices_.push_back(std::move(device));

    created.Init(std::weak_ptr<KtoController>(), dataId, deviceConfig());
    restore(created, dataId);
    // Set after the restore and before InitSetting, so a save made while the device is only being
    // prepared does not count as a round.
    slot.started = true;
    if (!created.InitSetting(config_.settings))
        hostLine("device " + std::to_string(dataId) + " refused its settings");
}

void DeskHost::restore(KtoSocketDevice& device, unsigned int dataId)
{
    const std::string name = "device " + std::to_string(dataId);
    const auto cached = history_.newest(dataId);
    if (!cached) {
        hostLine(name + " has no history to restore");
        return;
    }
    // The view is only for the printed line. The bytes are handed to the device even when they
    // cannot be viewed as a record.
    const auto view = viewRecord(cached->data(), cached->size());
    hostLine(name + " restoring its newest history record: " +
             (view ? describeRecord(*view) : std::to_string(cached->size()) + " bytes"));
    if (device.LoadFromCache(cached->data(), static_cast<int>(cached->size())) == 0)
        hostLine(name + " refused the cached record");
}

void DeskHost::observe(const KtoVDevice& device, const hostsim::Call& call)
{
    const unsigned int dataId = device.DataId();
    // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
    // id. It also guards the slot index below.
    if (dataId < config_.firstDataId || dataId - config_.firstDataId >= config_.devices) return;
    Slot& slot = slots_[dataId - config_.firstDataId];
    // Emptied at every call, else the journal would grow for as long as the device runs.
    if (slot.state) slot.state->journal.clear();

    if (auto text = describeCall(dataId, call)) hostLine(*text);
    if (call.op != "SaveDeviceHistory") return;
    saveHistory(slot, dataId, call);
}

// The round counts once its save is reported, committed or not.
void DeskHost::saveHistory(Slot& slot, unsigned int dataId, const hostsim::Call& call)
{
    // Read when the call is made, not in the callback: by the time the result comes the device may
    // have been started.
    const bool counted = slot.started;
    history_.save(dataId, call.bytes, [this, &slot, dataId, counted](const SaveResult& result) {
        const std::string name = "device " + std::to_string(dataId);
        if (result.saved())
            hostLine(name + " history saved as row " + std::to_string(result.row));
        else
            hostLine(name + " history not saved: " + result.failure);
        // Equality holds once per device, so later rounds do not count it again. With 2 devices
        // and 3 rounds, the first third save makes devicesDone_ 1, and the other device's makes it
        // 2 and calls onRoundsDone.
        if (counted && ++slot.rounds == config_.rounds && ++devicesDone_ == config_.devices &&
            config_.onRoundsDone)
            config_.onRoundsDone();
    });
}

void DeskHost::stop()
{
    // Taking the devices out leaves devices_ empty, so a second stop(), such as the destructor's,
    // starts no threads.
    std::vector<std::unique_ptr<KtoSocketDevice>> devices = std::move(devices_);
    devices_.clear();
    const std::size_t workers = std::min(kStopThreads, devices.size());
    std::vector<std::thread> deleters;
    deleters.reserve(workers);
    for (std::size_t worker = 0; worker < workers; ++worker) {
        deleters.emplace_back([&devices, worker, workers] {
            // Each worker takes every workers-th device: with 40 devices, worker 3 of 16 deletes
            // 3, 19 and 35. No element is touched by two threads, so no lock is needed.
            for (std::size_t i = worker; i < devices.size(); i += workers) devices[i].reset();
        });
    }
    for (auto& deleter : deleters) deleter.join();
    // Flushed only once the devices are gone, as one may still save while it ends. The observer is
    // removed after that for the same reason.
    history_.flush();
    // A host that was never started must not clear an observer it did not set.
    if (watching_) {
        hostsim::setObserver(hostsim::Observer());
        watching_ = false;
    }
}

}  // namespace ktohost
