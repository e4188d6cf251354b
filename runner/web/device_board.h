#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "desk_host/host_event.h"
#include "base/point_names.h"

namespace ktohost::web {

// The values of one device's recent rounds, oldest first, in a fixed ring:
// a device costs the same memory after a day as after a minute.
class RecentValues {
public:
    static constexpr std::size_t kCapacity = 30;

    void push(const std::array<float, 4>& values);
    std::size_t size() const { return size_; }
    // i = 0 is the oldest kept round.
    const std::array<float, 4>& at(std::size_t i) const;

private:
    std::array<std::array<float, 4>, kCapacity> rounds_{};
    std::size_t next_ = 0;
    std::size_t size_ = 0;
};

// Counts of observed values in fixed upper bounds, as a monitoring system's
// histogram keeps them.
struct RoundTripHistogram {
    static constexpr std::array<double, 10> kBounds{0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                   0.025,  0.05,  0.1,    0.5,   2.5};
    std::array<std::uint64_t, kBounds.size()> counts{};  // not cumulative
    std::uint64_t count = 0;
    double sum = 0.0;

    void observe(double seconds);
};

// A RoundTripHistogram that many threads observe into without a lock.
class SharedRoundTripHistogram {
public:
    void observe(double seconds);
    RoundTripHistogram load() const;

private:
    std::array<std::atomic<std::uint64_t>, RoundTripHistogram::kBounds.size()> counts_{};
    std::atomic<std::uint64_t> count_{0};
    std::atomic<std::uint64_t> sumMicroseconds_{0};  // round trips are measured to the microsecond
};

// What names a device besides its data id: the site file's label, the
// address the run reads, and its device object's instance and name (as the
// device gave them at the start; none when it did not).
struct DeviceIdentity {
    std::string label;
    std::string peer;
    std::optional<std::uint32_t> deviceInstance;
    std::optional<std::string> deviceName;
};

// What the board knows about one device.
struct DeviceSummary {
    enum class State { Sampling, Failing, Stopped };

    unsigned int dataId = 0;
    State state = State::Sampling;
    std::string reason;  // the last failed exchange's
    std::string object;
    double failedAt = 0.0;
    double failingSince = 0.0;  // the first failure since the last round; 0: none
    DeviceIdentity identity;
    std::vector<PointName> points;  // names and units, as read at the start
    // True after a complete pass, false from the device's start, while it
    // fails and once it stopped. A record restored from the history is no
    // pass: no exchange comes before it.
    bool up = false;
    std::optional<double> passStartedAt;  // the first exchange of the pass under way
    double lastPassSeconds = -1.0;  // from its first exchange to its end; < 0: no pass yet
    bool hasValues = false;
    std::array<float, 4> values{};
    RecentValues recent;
    double lastRoundAt = 0.0;  // 0: no round yet
    std::string collectedAt;
    std::uint64_t rounds = 0;
    std::uint64_t failedPasses = 0;
    std::uint64_t recordsSaved = 0;
    std::uint64_t recordsNotSaved = 0;
    std::map<std::string, std::uint64_t> failuresByKind;  // see failureKind
    // Only when the board keeps round trips per device.
    RoundTripHistogram completedExchanges;
    RoundTripHistogram failedExchanges;
};

const char* stateName(DeviceSummary::State state);

struct BoardSnapshot {
    std::vector<DeviceSummary> devices;  // by data id
    // Of the whole run, or per device (in each DeviceSummary) when
    // roundTripsPerDevice.
    bool roundTripsPerDevice = false;
    RoundTripHistogram completedExchanges;
    RoundTripHistogram failedExchanges;
    bool outputBlocked = false;  // standard output has not drained for a while
};

// Keeps, from the host's events, each device's state, health, latest and
// recent values and counters, and the exchanges' round-trip times, of the
// run or per device. Memory is bounded by the number of devices. The
// sampling threads of a thousand devices publish at the same moments: each
// device has a lock of its own, and the run's round trips take none.
class DeviceBoard : public HostEventSink {
public:
    explicit DeviceBoard(bool roundTripsPerDevice = false) : roundTripsPerDevice_(roundTripsPerDevice) {}

    void onEvent(const HostEvent& event) override;
    // What names the device, and the names and units of its points.
    void describe(unsigned int dataId, DeviceIdentity identity, std::vector<PointName> points);
    BoardSnapshot snapshot() const;

private:
    struct Entry {
        std::mutex mutex;
        DeviceSummary summary;
    };

    Entry& entry(unsigned int dataId);
    void update(const HostEvent& event, DeviceSummary& summary);

    const bool roundTripsPerDevice_;
    mutable std::shared_mutex devicesMutex_;  // guards the map; entries are never removed
    std::map<unsigned int, std::unique_ptr<Entry>> devices_;
    SharedRoundTripHistogram completed_;
    SharedRoundTripHistogram failed_;
    std::atomic<bool> outputBlocked_{false};
};

}  // namespace ktohost::web
