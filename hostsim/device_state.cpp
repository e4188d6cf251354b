#include "device_state.h"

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

Observer& observer()
{
    static Observer current;
    return current;
}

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
    transport_->cancel();
}

std::shared_ptr<DeviceState> stateOf(const KtoVDevice* device)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = registry().find(device);
    return it == registry().end() ? nullptr : it->second;
}

void setObserver(Observer next)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    observer() = std::move(next);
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
}

void record(KtoVDevice& device, Call call)
{
    std::shared_ptr<DeviceState> state;
    Observer watch;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto it = registry().find(&device);
        if (it != registry().end()) state = it->second;
        watch = observer();
    }
    if (!state) return;
    state->journal.add(call);
    if (auto hook = state->hookFor(call.op)) hook(device, call);
    if (watch) watch(device, call);
}

}  // namespace hostsim
