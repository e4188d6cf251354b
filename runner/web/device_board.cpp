/*
 * Turns a run's events into one summary per device, which readers copy out with snapshot. onEvent
 * handles what concerns the whole run without a device's lock, then finds or creates the device's
 * entry and lets update change its summary under that entry's mutex. describe adds names and
 * points the same way, so it and the events may come in either order. The round trips go either to
 * the two shared histograms or to the device's own, as the constructor's flag chose.
 */
#include "device_board.h"

#include <algorithm>
#include <cmath>

#include "failure_kind.h"

namespace ktohost::web {

namespace {

// A difference of two times since the epoch, to the microsecond: finer
// digits are the doubles' rounding.
double toMicroseconds(double seconds)
{
    // Near 1.7e9 seconds neighbouring doubles lie about 0.24 microseconds apart, so a difference
    // may carry noise below the microsecond.
    return std::round(seconds * 1e6) / 1e6;
}

}  // namespace

void RecentValues::push(const std::array<float, 4>& values)
{
    // next_ is the slot to write; once the ring is full it is also the oldest round, which this
    // overwrites.
    rounds_[next_] = values;
    next_ = (next_ + 1) % kCapacity;
    size_ = std::min(size_ + 1, kCapacity);
}

const std::array<float, 4>& RecentValues::at(std::size_t i) const
{
    // Needs i < size(). After 32 pushes next_ is 2 and size_ 30: i = 0 gives slot 2, the third
    // push, and i = 29 gives slot 1, the newest. Adding kCapacity before subtracting keeps the
    // unsigned sum from wrapping.
    return rounds_[(next_ + kCapacity - size_ + i) % kCapacity];
}

void RoundTripHistogram::observe(double seconds)
{
    // The first bound not below the value: 0.003 counts under 0.005 (index 3), exactly 0.0025
    // under itself (index 2). A value above 2.5 has no slot and shows only in count and sum.
    const auto bound = std::lower_bound(kBounds.begin(), kBounds.end(), seconds);
    if (bound != kBounds.end()) ++counts[static_cast<std::size_t>(bound - kBounds.begin())];
    ++count;
    sum += seconds;
}

void SharedRoundTripHistogram::observe(double seconds)
{
    const auto& bounds = RoundTripHistogram::kBounds;
    const auto bound = std::lower_bound(bounds.begin(), bounds.end(), seconds);
    if (bound != bounds.end())
        counts_[static_cast<std::size_t>(bound - bounds.begin())].fetch_add(1, std::memory_order_relaxed);
    // The sum is kept in whole microseconds so that an integer fetch_add suffices: 0.0123 s adds
    // 12300. A negative time adds 0, as it would wrap in the unsigned sum.
    sumMicroseconds_.fetch_add(static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0) * 1e6)),
                               std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
}

RoundTripHistogram SharedRoundTripHistogram::load() const
{
    RoundTripHistogram histogram;
    for (std::size_t i = 0; i < counts_.size(); ++i) histogram.counts[i] = counts_[i].load(std::memory_order_relaxed);
    histogram.count = count_.load(std::memory_order_relaxed);
    histogram.sum = static_cast<double>(sumMicroseconds_.load(std::memory_order_relaxed)) / 1e6;
    return histogram;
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

DeviceBoard::Entry& DeviceBoard::entry(unsigned int dataId)
{
    {
        // Usual case: the device is known, and threads look it up side by side under the shared
        // lock.
        std::shared_lock<std::shared_mutex> lock(devicesMutex_);
        const auto found = devices_.find(dataId);
        if (found != devices_.end()) return *found->second;
    }
    std::unique_lock<std::shared_mutex> lock(devicesMutex_);
    // Looks again under the exclusive lock, since another thread may have created the entry
    // between the two locks. The entry lives on the heap, so the returned reference stays valid
    // when the map grows.
    auto& created = devices_[dataId];
    if (!created) {
        created = std::make_unique<Entry>();
        created->summary.dataId = dataId;
    }
    return *created;
}

void DeviceBoard::onEvent(const HostEvent& event)
{
    using Kind = HostEvent::Kind;
    switch (event.kind) {
    case Kind::ThresholdCheck:
    case Kind::ReportCheck:
    case Kind::BatchCheck:
        return;
    case Kind::ExchangeDone:
        // Breaks instead of returning: the device's summary needs the event as well.
        if (!roundTripsPerDevice_) completed_.observe(event.roundTripSeconds);
        break;
    case Kind::ExchangeFailed:
        if (!roundTripsPerDevice_) failed_.observe(event.roundTripSeconds);
        break;
    case Kind::OutputBlocked:
    case Kind::OutputDrained:
        outputBlocked_ = event.kind == Kind::OutputBlocked;
        return;
    default:
        break;
    }
    // The map's lock is already released here, so a device being updated doesn't hold up the
    // creation of another.
    Entry& device = entry(event.dataId);
    std::lock_guard<std::mutex> lock(device.mutex);
    update(event, device.summary);
}

void DeviceBoard::update(const HostEvent& event, DeviceSummary& summary)
{
    using Kind = HostEvent::Kind;
    switch (event.kind) {
    case Kind::DeviceStarted:
        summary.state = DeviceSummary::State::Sampling;
        summary.up = false;
        break;
    case Kind::DeviceStopped:
        summary.state = DeviceSummary::State::Stopped;
        summary.up = false;
        break;
    case Kind::ExchangeDone:
        // An event is stamped at the exchange's end, so its round trip is taken off: one done at
        // 100.020 after 0.020 s starts the pass at 100.000, and a record sent at 100.050 makes the
        // pass 0.05 s long.
        if (!summary.passStartedAt) summary.passStartedAt = event.timestamp - event.roundTripSeconds;
        if (roundTripsPerDevice_) summary.completedExchanges.observe(event.roundTripSeconds);
        break;
    case Kind::RecordSent:
        // Without an exchange before it, the record leaves up and the pass time as they were.
        if (summary.passStartedAt) {
            summary.lastPassSeconds = toMicroseconds(event.timestamp - *summary.passStartedAt);
            summary.passStartedAt.reset();
            summary.up = summary.state != DeviceSummary::State::Stopped;
        }
        // A late record still updates the values of a stopped device, but does not bring it back
        // to sampling.
        if (summary.state != DeviceSummary::State::Stopped) summary.state = DeviceSummary::State::Sampling;
        summary.hasValues = true;
        summary.values = event.values;
        summary.recent.push(event.values);
        summary.lastRoundAt = event.timestamp;
        summary.failingSince = 0.0;
        summary.collectedAt = event.collectedAt;
        ++summary.rounds;
        break;
    case Kind::HistorySaved:
        ++summary.recordsSaved;
        break;
    case Kind::HistoryNotSaved:
        ++summary.recordsNotSaved;
        break;
    case Kind::ExchangeFailed:
        if (roundTripsPerDevice_) summary.failedExchanges.observe(event.roundTripSeconds);
        // When the pass's first exchange is the one that failed, no start was noted, and the pass
        // is as long as that exchange.
        summary.lastPassSeconds = toMicroseconds(
            event.timestamp - summary.passStartedAt.value_or(event.timestamp - event.roundTripSeconds));
        summary.passStartedAt.reset();
        summary.up = false;
        if (summary.state != DeviceSummary::State::Stopped) summary.state = DeviceSummary::State::Failing;
        summary.reason = event.reason;
        summary.object = event.object;
        summary.failedAt = event.timestamp;
        // Later failures keep the first one's time; only the next record sets it back to 0.
        if (summary.failingSince == 0.0) summary.failingSince = event.timestamp;
        ++summary.failedPasses;
        ++summary.failuresByKind[failureKind(event.reason)];
        break;
    case Kind::ThresholdCheck:
    case Kind::ReportCheck:
    case Kind::BatchCheck:
    case Kind::OutputBlocked:
    case Kind::OutputDrained:
        break;
    }
}

void DeviceBoard::describe(unsigned int dataId, DeviceIdentity identity, std::vector<PointName> points)
{
    Entry& device = entry(dataId);
    std::lock_guard<std::mutex> lock(device.mutex);
    device.summary.identity = std::move(identity);
    device.summary.points = std::move(points);
}

BoardSnapshot DeviceBoard::snapshot() const
{
    BoardSnapshot snapshot;
    {
        std::shared_lock<std::shared_mutex> lock(devicesMutex_);
        snapshot.devices.reserve(devices_.size());
        for (const auto& [dataId, device] : devices_) {
            // Each summary is copied whole under its own lock, but devices are locked in turn, so
            // two summaries may show different moments.
            std::lock_guard<std::mutex> deviceLock(device->mutex);
            snapshot.devices.push_back(device->summary);
        }
    }
    snapshot.roundTripsPerDevice = roundTripsPerDevice_;
    snapshot.completedExchanges = completed_.load();
    snapshot.failedExchanges = failed_.load();
    snapshot.outputBlocked = outputBlocked_.load();
    return snapshot;
}

}  // namespace ktohost::web
