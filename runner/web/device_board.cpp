#include "device_board.h"

#include <algorithm>

namespace ktohost::web {

void RecentValues::push(const std::array<float, 4>& values)
{
    rounds_[next_] = values;
    next_ = (next_ + 1) % kCapacity;
    size_ = std::min(size_ + 1, kCapacity);
}

const std::array<float, 4>& RecentValues::at(std::size_t i) const
{
    return rounds_[(next_ + kCapacity - size_ + i) % kCapacity];
}

void RoundTripHistogram::observe(double seconds)
{
    const auto bound = std::lower_bound(kBounds.begin(), kBounds.end(), seconds);
    if (bound != kBounds.end()) ++counts[static_cast<std::size_t>(bound - kBounds.begin())];
    ++count;
    sum += seconds;
}

const char* stateName(DeviceSummary::State state)
{
    switch (state) {
    case DeviceSummary::State::Sampling: return "sampling";
    case DeviceSummary::State::Failing: return "failing";
    case DeviceSummary::State::Stopped: return "stopped";
    }
    return "unknown";
}

DeviceSummary& DeviceBoard::device(unsigned int dataId)
{
    DeviceSummary& summary = devices_[dataId];
    summary.dataId = dataId;
    return summary;
}

void DeviceBoard::onEvent(const HostEvent& event)
{
    using Kind = HostEvent::Kind;
    if (event.kind == Kind::ThresholdCheck || event.kind == Kind::ReportCheck ||
        event.kind == Kind::BatchCheck)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    switch (event.kind) {
    case Kind::DeviceStarted:
        device(event.dataId).state = DeviceSummary::State::Sampling;
        break;
    case Kind::DeviceStopped:
        device(event.dataId).state = DeviceSummary::State::Stopped;
        break;
    case Kind::RecordSent: {
        DeviceSummary& summary = device(event.dataId);
        if (summary.state != DeviceSummary::State::Stopped)
            summary.state = DeviceSummary::State::Sampling;
        summary.hasValues = true;
        summary.values = event.values;
        summary.recent.push(event.values);
        summary.lastRoundAt = event.timestamp;
        summary.collectedAt = event.collectedAt;
        ++summary.rounds;
        break;
    }
    case Kind::HistorySaved:
        ++device(event.dataId).recordsSaved;
        break;
    case Kind::HistoryNotSaved:
        ++device(event.dataId).recordsNotSaved;
        break;
    case Kind::ExchangeDone:
        completed_.observe(event.roundTripSeconds);
        break;
    case Kind::ExchangeFailed: {
        failed_.observe(event.roundTripSeconds);
        DeviceSummary& summary = device(event.dataId);
        if (summary.state != DeviceSummary::State::Stopped)
            summary.state = DeviceSummary::State::Failing;
        summary.reason = event.reason;
        summary.object = event.object;
        summary.failedAt = event.timestamp;
        ++summary.failedPasses;
        auto& counts = summary.failuresByReason;
        const bool known = counts.count(event.reason) != 0;
        ++counts[known || counts.size() < DeviceSummary::kMaxReasons ? event.reason : "other"];
        break;
    }
    case Kind::ThresholdCheck:
    case Kind::ReportCheck:
    case Kind::BatchCheck:
        break;
    }
}

BoardSnapshot DeviceBoard::snapshot() const
{
    BoardSnapshot snapshot;
    std::lock_guard<std::mutex> lock(mutex_);
    snapshot.devices.reserve(devices_.size());
    for (const auto& entry : devices_) snapshot.devices.push_back(entry.second);
    snapshot.completedExchanges = completed_;
    snapshot.failedExchanges = failed_;
    return snapshot;
}

}  // namespace ktohost::web
