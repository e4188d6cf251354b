#include "desk_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "desk_host/call_events.h"
#include "desk_host/host_lines.h"
#include "desk_host/record_view.h"

namespace ktohost {

namespace {

// Devices are deleted side by side at the end.
constexpr std::size_t kStopThreads = 16;

double secondsSinceEpoch()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

HostEvent eventOf(HostEvent::Kind kind, unsigned int dataId)
{
    HostEvent event;
    event.kind = kind;
    event.dataId = dataId;
    return event;
}

}  // namespace

DeskHost::DeskHost(DeskConfig config, const PluginLibrary& plugin, HistoryStore& history)
    : config_(std::move(config)),
      plugin_(plugin),
      history_(history),
      slots_(new Slot[config_.devices.size()])
{
    for (std::size_t index = 0; index < config_.devices.size(); ++index)
        indexOf_.emplace(config_.devices[index].dataId, index);
}

DeskHost::~DeskHost()
{
    stop();
}

void DeskHost::addSink(HostEventSink& sink)
{
    sinks_.push_back(&sink);
}

Json::Value DeskHost::deviceConfig(const DeskDevice& device) const
{
    Json::Value config(Json::objectValue);
    config["address"] = device.peer;
    config["transport"] = "bacnet/ip";
    config["apduTimeoutMs"] = config_.apduTimeoutMs;
    return config;
}

void DeskHost::start()
{
    devices_.reserve(config_.devices.size());
    for (std::size_t index = 0; index < config_.devices.size(); ++index) {
        if (config_.stopRequested && config_.stopRequested()) break;
        startDevice(index);
    }
}

DeskHost::Slot* DeskHost::slotOf(unsigned int dataId)
{
    const auto it = indexOf_.find(dataId);
    return it == indexOf_.end() ? nullptr : &slots_[it->second];
}

const std::string& DeskHost::peerOf(unsigned int dataId) const
{
    return config_.devices[indexOf_.at(dataId)].peer;
}

void DeskHost::startDevice(std::size_t index)
{
    const DeskDevice& configured = config_.devices[index];
    const unsigned int dataId = configured.dataId;
    auto device = plugin_.create();
    Slot& slot = slots_[index];
    slot.state = hostsim::stateOf(device.get());
    slot.state->setJournaling(false);
    slot.state->setObserver(
        [this](const KtoVDevice& observed, const hostsim::Call& call) { observe(observed, call); });
    slot.summary.dataId = dataId;
    KtoSocketDevice& created = *device;
    devices_.push_back(std::move(device));

    created.Init(std::weak_ptr<KtoController>(), dataId, deviceConfig(configured));
    restore(created, dataId);
    slot.started = true;
    // Said before InitSetting: that starts the sampling thread, whose first
    // exchange may otherwise be told before the device's start.
    publish(eventOf(HostEvent::Kind::DeviceStarted, dataId));
    if (!created.InitSetting(configured.settings))
        hostLine("device " + std::to_string(dataId) + " refused its settings");
}

void DeskHost::restore(KtoSocketDevice& device, unsigned int dataId)
{
    const std::string name = "device " + std::to_string(dataId);
    const auto cached = history_.newest(dataId);
    if (!cached) {
        if (!config_.quiet) hostLine(name + " has no history to restore");
        return;
    }
    const auto view = viewRecord(cached->data(), cached->size());
    if (!config_.quiet)
        hostLine(name + " restoring its newest history record: " +
                 (view ? describeRecord(*view) : std::to_string(cached->size()) + " bytes"));
    if (device.LoadFromCache(cached->data(), static_cast<int>(cached->size())) == 0)
        hostLine(name + " refused the cached record");
}

void DeskHost::observe(const KtoVDevice& device, const hostsim::Call& call)
{
    const unsigned int dataId = device.DataId();
    Slot* found = slotOf(dataId);
    if (!found) return;
    Slot& slot = *found;

    using hostsim::Operation;
    switch (call.operation) {
    case Operation::Send_Read_Property_Request_Address:
        if (call.args.size() >= 2) {
            std::lock_guard<std::mutex> lock(slot.mutex);
            slot.requestedObject = objectName(call.args[0], call.args[1]);
            slot.requestedAt = std::chrono::steady_clock::now();
        }
        return;
    case Operation::ReceiveDone:
        exchangeDone(slot, dataId);
        return;
    case Operation::SendFailed:
        // The pass ends here as it does on a failed receive.
        if (!call.args.empty() && !stopping_)
            exchangeFailed(slot, dataId, "send failed: " + call.args[0]);
        return;
    case Operation::ReceiveFailed:
        // A stop cancels the waiting exchanges: that is no failure of the device.
        if (!call.args.empty() && !stopping_) exchangeFailed(slot, dataId, call.args[0]);
        return;
    case Operation::SaveDeviceHistory:
        saveHistory(slot, dataId, call);
        return;
    default:
        if (auto event = eventOfCall(dataId, call)) {
            if (event->kind == HostEvent::Kind::RecordSent) recordSent(slot, *event);
            publish(std::move(*event));
        }
    }
}

// The exchange of the device's last request, ending now. Holds slot.mutex.
HostEvent DeskHost::exchangeEvent(HostEvent::Kind kind, Slot& slot, unsigned int dataId) const
{
    HostEvent event = eventOf(kind, dataId);
    event.peer = peerOf(dataId);
    event.object = slot.requestedObject;
    // To the microsecond: finer digits are scheduling noise.
    event.roundTripSeconds =
        std::round(std::chrono::duration<double>(std::chrono::steady_clock::now() - slot.requestedAt)
                       .count() *
                   1e6) /
        1e6;
    return event;
}

void DeskHost::exchangeDone(Slot& slot, unsigned int dataId)
{
    HostEvent event;
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        event = exchangeEvent(HostEvent::Kind::ExchangeDone, slot, dataId);
    }
    publish(std::move(event));
}

void DeskHost::exchangeFailed(Slot& slot, unsigned int dataId, const std::string& reason)
{
    HostEvent event;
    bool limitReached = false;
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        event = exchangeEvent(HostEvent::Kind::ExchangeFailed, slot, dataId);
        event.reason = reason;
        ++slot.summary.failedPasses[reason];
        limitReached = ++slot.failedInRow == config_.failedPassLimit;
    }
    publish(std::move(event));
    if (limitReached && !limitReached_.exchange(true)) {
        limitDevice_ = dataId;
        end();
    }
}

void DeskHost::recordSent(Slot& slot, const HostEvent& event)
{
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.summary.lastValues = event.values;
    slot.failedInRow = 0;
}

// The round counts once its save is reported, committed or not.
void DeskHost::saveHistory(Slot& slot, unsigned int dataId, const hostsim::Call& call)
{
    const bool counted = slot.started;
    history_.save(dataId, call.bytes, [this, &slot, dataId, counted](const SaveResult& result) {
        if (result.saved()) {
            HostEvent event = eventOf(HostEvent::Kind::HistorySaved, dataId);
            event.row = result.row;
            publish(std::move(event));
        } else {
            HostEvent event = eventOf(HostEvent::Kind::HistoryNotSaved, dataId);
            event.reason = result.failure;
            {
                std::lock_guard<std::mutex> lock(slot.mutex);
                ++slot.summary.failedSaves;
            }
            publish(std::move(event));
        }
        if (!counted) return;
        unsigned int rounds = 0;
        {
            std::lock_guard<std::mutex> lock(slot.mutex);
            rounds = ++slot.summary.rounds;
        }
        if (rounds == config_.rounds && ++devicesDone_ == config_.devices.size()) end();
    });
}

void DeskHost::publish(HostEvent event)
{
    event.timestamp = secondsSinceEpoch();
    for (HostEventSink* sink : sinks_) sink->onEvent(event);
}

void DeskHost::end()
{
    if (!ended_.exchange(true) && config_.onEnd) config_.onEnd();
}

void DeskHost::stop()
{
    stopping_ = true;
    // A device waiting for an answer would hold its deletion up to the
    // APDU timeout.
    for (std::size_t index = 0; index < config_.devices.size(); ++index)
        if (slots_[index].state) slots_[index].state->cancelExchanges();
    std::vector<std::unique_ptr<KtoSocketDevice>> devices = std::move(devices_);
    devices_.clear();
    const std::size_t workers = std::min(kStopThreads, devices.size());
    std::vector<std::thread> deleters;
    deleters.reserve(workers);
    for (std::size_t worker = 0; worker < workers; ++worker) {
        deleters.emplace_back([this, &devices, worker, workers] {
            for (std::size_t i = worker; i < devices.size(); i += workers) {
                const unsigned int dataId = devices[i]->DataId();
                devices[i].reset();
                publish(eventOf(HostEvent::Kind::DeviceStopped, dataId));
            }
        });
    }
    for (auto& deleter : deleters) deleter.join();
    history_.flush();
}

std::vector<DeviceSummary> DeskHost::summaries() const
{
    std::vector<DeviceSummary> all;
    for (std::size_t index = 0; index < config_.devices.size(); ++index) {
        const Slot& slot = slots_[index];
        if (!slot.state) break;
        std::lock_guard<std::mutex> lock(slot.mutex);
        all.push_back(slot.summary);
    }
    return all;
}

}  // namespace ktohost
