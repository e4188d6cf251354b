/*
 * Runs the devices of a desk run and turns the calls they make into events. The constructor
 * prepares one slot per configured device and starts the stopper thread; start then creates the
 * devices in order, each with an observer that leads into observe. From there requests, exchanges,
 * records and saves update the slot under its mutex and go through publish to the sinks. A device
 * that reaches its rounds or failure limit is queued for the stopper, which deletes it off its own
 * thread. stop joins the stopper before it deletes the remaining devices and flushes the history.
 */
#include "desk_host.h"

#include <algorithm>
#include <condition_variable>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "desk_host/call_events.h"
#include "desk_host/host_lines.h"
#include "base/record_view.h"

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
    // Filled here and not changed afterwards, so the threads that call observe and publish look
    // ids up without a lock.
    indexOf_.reserve(config_.devices.size());
    for (std::size_t index = 0; index < config_.devices.size(); ++index) {
        indexOf_.emplace(config_.devices[index].dataId, index);
        slots_[index].summary.dataId = config_.devices[index].dataId;
        slots_[index].summary.label = config_.devices[index].label;
    }
    // Started in the body, not in the initialiser list: stopper_ is declared before stopMutex_,
    // stopWake_ and toStop_, which the thread uses at once.
    stopper_ = std::thread([this] { runStopper(); });
}

DeskHost::~DeskHost()
{
    // After an explicit stop only the history flush repeats: the stopper is no longer joinable and
    // no slot holds a device.
    stop();
}

void DeskHost::addSink(HostEventSink& sink)
{
    // No lock is taken, while publish walks this list from several threads; hence sinks must be
    // added before start.
    sinks_.push_back(&sink);
}

Json::Value DeskHost::deviceConfig(const DeskDevice& device) const
{
    Json::Value config(Json::objectValue);
    config["address"] = device.peer;
    if (!device.local.empty()) config["localAddress"] = device.local;
    config["transport"] = "bacnet/ip";
    config["apduTimeoutMs"] = config_.apduTimeoutMs;
    return config;
}

void DeskHost::start()
{
    for (std::size_t index = 0; index < config_.devices.size(); ++index) {
        // Asked before the first device too, so a request that is already there starts none.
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
    // Throws std::out_of_range for an unknown id; observe has looked the id up in slotOf before
    // this is reached.
    return config_.devices[indexOf_.at(dataId)].peer;
}

void DeskHost::startDevice(std::size_t index)
{
    const DeskDevice& configured = config_.devices[index];
    const unsigned int dataId = configured.dataId;
    auto device = plugin_.create();
    Slot& slot = slots_[index];
    // The slot shares the state, so it stays usable after the device is deleted; summaries also
    // takes it as the sign that the device was created.
    slot.state = hostsim::stateOf(device.get());
    slot.state->setJournaling(false);
    // Set before Init and restore, so that calls made during them are observed as well.
    slot.state->setObserver(
        [this](const KtoVDevice& observed, const hostsim::Call& call) { observe(observed, call); });
    KtoSocketDevice& created = *device;
    // The local pointer is empty after this, hence the reference taken above. It stays valid
    // through InitSetting because the stopper gets a device only once initialised is set.
    slot.device = std::move(device);

    created.Init(std::weak_ptr<KtoController>(), dataId, deviceConfig(configured));
    restore(created, dataId);
    // Set after restore: a save observed before this point is still stored and reported, but not
    // counted as a round.
    slot.started = true;
    // Said before InitSetting: that starts the sampling thread, whose first
    // exchange may otherwise be told before the device's start.
    publish(eventOf(HostEvent::Kind::DeviceStarted, dataId));
    if (!created.InitSetting(*configured.settings))
        hostLine("device " + std::to_string(dataId) + " refused its settings");
    // Set first, then stopping is read, while stopDevice does the reverse. If the limit is reached
    // during InitSetting, stopDevice finds initialised false and leaves the queueing to the line
    // below.
    slot.initialised = true;
    if (slot.stopping) queueStop(slot);
}

void DeskHost::stopDevice(Slot& slot, DeviceSummary::Stop reason)
{
    if (slot.stopping.exchange(true)) return;
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        slot.summary.stop = reason;
        // A copy, because recordSent may still reset the slot's own counter before the device is
        // deleted.
        slot.summary.failedInRow = slot.failedInRow;
    }
    if (slot.initialised) queueStop(slot);
}

// Called once stopping and initialised are both set, by whichever set the
// second: at least one of them sees both, and queued keeps it to one.
void DeskHost::queueStop(Slot& slot)
{
    if (slot.queued.exchange(true)) return;
    std::lock_guard<std::mutex> lock(stopMutex_);
    toStop_.push_back(static_cast<std::size_t>(&slot - slots_.get()));
    stopWake_.notify_one();
}

void DeskHost::runStopper()
{
    std::unique_lock<std::mutex> lock(stopMutex_);
    for (;;) {
        stopWake_.wait(lock, [this] { return stopperEnds_ || !toStop_.empty(); });
        // Only an empty list ends the thread, so devices queued before stop are still deleted
        // here.
        if (toStop_.empty()) return;
        const std::vector<std::size_t> indices = std::move(toStop_);
        // A moved-from vector has no specified content, so it is emptied explicitly.
        toStop_.clear();
        // Deleting can take a while, and other devices need this mutex in queueStop meanwhile.
        lock.unlock();
        deleteDevices(indices);
        // Only devices that stopped alone are counted. With 3 devices deleted in batches of 2 and
        // 1 the count goes 2, then 3, and end is called; deletions made by stop do not add to it.
        if ((devicesStopped_ += indices.size()) == config_.devices.size()) end();
        lock.lock();
    }
}

void DeskHost::restore(KtoSocketDevice& device, unsigned int dataId)
{
    const std::string name = "device " + std::to_string(dataId);
    const auto cached = history_.newest(dataId);
    if (!cached) {
        if (!config_.quiet) hostLine(name + " has no history to restore");
        return;
    }
    // The view only serves the host line: a record that cannot be viewed is described by its size
    // and still offered to the device.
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
        // Kept for the event of the exchange, because the calls that end it are not asked for the
        // object. The steady clock keeps a change of the system time out of the round trip.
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
        if (!call.args.empty() && !stopping_ && !slot.stopping) exchangeFailed(slot, dataId, call.args[0]);
        return;
    case Operation::SaveDeviceHistory:
        saveHistory(slot, dataId, call);
        return;
    default:
        if (auto event = eventOfCall(dataId, call)) {
            // Before publish, which takes the event's content away by the move.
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
    // Published after the lock is released, so that a slow sink does not hold slot.mutex.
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
        // Counts from 1, so a limit of 0 is not met by counting up. With a limit of 3 the third
        // failure in a row gives true; a record sent in between starts the count again.
        limitReached = ++slot.failedInRow == config_.failedPassLimit;
    }
    publish(std::move(event));
    // Outside the block above, since stopDevice locks the same non-recursive mutex.
    if (limitReached) stopDevice(slot, DeviceSummary::Stop::FailedPassLimit);
}

void DeskHost::recordSent(Slot& slot, const HostEvent& event)
{
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.summary.lastValues = event.values;
    // One record sent ends the run of failures; the totals by reason in failedPasses stay.
    slot.failedInRow = 0;
}

// The round counts once its save is reported, committed or not.
void DeskHost::saveHistory(Slot& slot, unsigned int dataId, const hostsim::Call& call)
{
    // Read now and copied into the callback, which may run after started has changed.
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
        // A round that ends while the device is being stopped is not one of its rounds.
        if (!counted || slot.stopping) return;
        unsigned int rounds = 0;
        {
            std::lock_guard<std::mutex> lock(slot.mutex);
            rounds = ++slot.summary.rounds;
        }
        // Equality makes only one save trigger the stop: with rounds = 2 the second does, and a
        // setting of 0 matches none.
        if (rounds == config_.rounds) stopDevice(slot, DeviceSummary::Stop::RoundsDone);
    });
}

void DeskHost::publish(HostEvent event)
{
    // Stamped on the way to the sinks, so the time is that of publishing. The label is filled in
    // here for all kinds of events.
    event.timestamp = secondsSinceEpoch();
    if (const auto it = indexOf_.find(event.dataId); it != indexOf_.end())
        event.label = config_.devices[it->second].label;
    // Sinks run on the publishing thread, and several devices may publish at once, so a sink needs
    // its own locking.
    for (HostEventSink* sink : sinks_) sink->onEvent(event);
}

void DeskHost::end()
{
    if (!ended_.exchange(true) && config_.onEnd) config_.onEnd();
}

void DeskHost::deleteDevices(const std::vector<std::size_t>& indices)
{
    // A device waiting for an answer would hold its deletion up to the
    // APDU timeout.
    for (const std::size_t index : indices) slots_[index].state->cancelExchanges();
    // At most one thread per device: 40 devices get 16 threads, 3 devices get 3, and an empty list
    // gets none.
    const std::size_t workers = std::min(kStopThreads, indices.size());
    std::vector<std::thread> deleters;
    deleters.reserve(workers);
    for (std::size_t worker = 0; worker < workers; ++worker) {
        deleters.emplace_back([this, &indices, worker, workers] {
            // Each worker steps by the number of workers, so no device is taken twice. With 40
            // devices and 16 workers, worker 0 takes positions 0, 16 and 32, worker 15 takes 15
            // and 31.
            for (std::size_t i = worker; i < indices.size(); i += workers) {
                // Deleted before the event, so DeviceStopped is told once the device is gone.
                slots_[indices[i]].device.reset();
                publish(eventOf(HostEvent::Kind::DeviceStopped, config_.devices[indices[i]].dataId));
            }
        });
    }
    // The workers use indices by reference, so they must end before this returns.
    for (auto& deleter : deleters) deleter.join();
}

void DeskHost::stop()
{
    // Set before exchanges are cancelled, so that observe does not count the cancelled ones as
    // failures.
    stopping_ = true;
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        // Changed under the mutex, or the stopper could miss the wake-up between testing its
        // condition and waiting.
        stopperEnds_ = true;
        stopWake_.notify_one();
    }
    // Joined before the slots are looked at: from here on no other thread deletes devices.
    if (stopper_.joinable()) stopper_.join();
    std::vector<std::size_t> remaining;
    for (std::size_t index = 0; index < config_.devices.size(); ++index)
        if (slots_[index].device) remaining.push_back(index);
    deleteDevices(remaining);
    // Last, when the deleted devices can hand in no more records.
    history_.flush();
}

std::vector<DeviceSummary> DeskHost::summaries() const
{
    std::vector<DeviceSummary> all;
    for (std::size_t index = 0; index < config_.devices.size(); ++index) {
        const Slot& slot = slots_[index];
        // Devices are created in order, so the first slot without a state ends the list.
        if (!slot.state) break;
        std::lock_guard<std::mutex> lock(slot.mutex);
        all.push_back(slot.summary);
    }
    return all;
}

}  // namespace ktohost
