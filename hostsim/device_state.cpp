/*
 * Keeps one DeviceState per live device in a process-wide registry keyed by the device's address,
 * and passes each recorded call to the journal, a hook and the observer. The free record function
 * finds the state through stateFor, which can answer from a per-thread cache as long as no device
 * has been unregistered since. registryMutex guards the map and each state's own mutex guards its
 * settings; hooks and observers run with neither held by this code.
 */
#include "device_state.h"

#include <atomic>
#include <cstdint>

namespace hostsim {

namespace {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<const KtoVDevice*, std::shared_ptr<DeviceState>>& registry()
{
    static std::map<const KtoVDevice*, std::shared_ptr<DeviceState>> devices;
    return devices;
}

// Counts unregistrations, so that a thread's remembered device is known
// to be stale once any device is gone (its address may come back).
std::atomic<std::uint64_t>& registryGeneration()
{
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

// The shared pointer keeps the state alive after its device is unregistered, until this thread
// remembers another state or ends.
struct RememberedState {
    const KtoVDevice* device = nullptr;
    std::uint64_t generation = 0;
    std::shared_ptr<DeviceState> state;
};

thread_local RememberedState remembered;

}  // namespace

DeviceState::DeviceState()
    : script_(std::make_shared<ScriptedBacnet>()), transport_(script_)
{
}

Results DeviceState::results() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
}

void DeviceState::setResults(const Results& results)
{
    std::lock_guard<std::mutex> lock(mutex_);
    results_ = results;
}

void DeviceState::setJournaling(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    journaling_ = on;
}

void DeviceState::setObserver(Observer observer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

void DeviceState::record(KtoVDevice& device, const Call& call)
{
    // Copied under the lock and used after it, so a hook can call setResults or onCall on the same
    // state without deadlock. Journaling comes first, so the call is kept even when the hook
    // throws; the observer is then skipped.
    bool journaling;
    Hook hook;
    Observer watch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        journaling = journaling_;
        if (!hooks_.empty()) {
            auto it = hooks_.find(call.op);
            if (it != hooks_.end()) hook = it->second;
        }
        watch = observer_;
    }
    if (journaling) journal.add(call);
    if (hook) hook(device, call);
    if (watch) watch(device, call);
}

void DeviceState::onCall(const std::string& op, Hook hook)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_[op] = std::move(hook);
}

Hook DeviceState::hookFor(const std::string& op) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = hooks_.find(op);
    return it == hooks_.end() ? Hook() : it->second;
}

ScriptedBacnet& DeviceState::script()
{
    return *script_;
}

void DeviceState::setTransport(std::shared_ptr<bacnet::Transport> transport)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A transport set after cancelExchanges is cancelled before transport() can hand it out.
    if (cancelled_) transport->cancel();
    transport_ = std::move(transport);
}

std::shared_ptr<bacnet::Transport> DeviceState::transport() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transport_;
}

void DeviceState::cancelExchanges()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    // A waiting Receive works on a pointer copied by transport() and does not hold mutex_, so this
    // call can reach it.
    transport_->cancel();
}

std::shared_ptr<DeviceState> stateOf(const KtoVDevice* device)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = registry().find(device);
    return it == registry().end() ? nullptr : it->second;
}

void registerDevice(const KtoVDevice* device)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    registry()[device] = std::make_shared<DeviceState>();
}

void unregisterDevice(const KtoVDevice* device)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().erase(device);
    registryGeneration().fetch_add(1, std::memory_order_release);
}

DeviceState* stateFor(const KtoVDevice* device)
{
    // Read before the registry lookup: if a device is unregistered in between, the stored number
    // is already old. A stored 4 against a current 5 forces a new lookup.
    const std::uint64_t generation = registryGeneration().load(std::memory_order_acquire);
    if (remembered.device == device && remembered.generation == generation && remembered.state)
        return remembered.state.get();
    auto state = stateOf(device);
    if (!state) return nullptr;
    remembered = {device, generation, std::move(state)};
    return remembered.state.get();
}

void record(KtoVDevice& device, const Call& call)
{
    if (DeviceState* state = stateFor(&device)) state->record(device, call);
}

}  // namespace hostsim
