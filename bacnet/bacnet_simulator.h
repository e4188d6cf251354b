#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "endpoint.h"
#include "point_fault.h"
#include "point_profile.h"
#include "stack_thread.h"
#include "udp_socket.h"

namespace bacnet {

// A BACnet/IP device on its own thread (with a 64 KiB stack) serving the present-value of four
// analog-input objects as REAL, each following a profile over time, each
// with a fault that can be set while it runs. Unknown objects and
// properties get the standard Error PDU.
class BacnetSimulator {
public:
    static constexpr std::uint32_t kFirstInstance = 3000367;
    static constexpr std::uint32_t kLastInstance = 3000370;

    // Seconds since the simulator started, as the profiles see it.
    using Clock = std::function<double()>;

    struct Options {
        std::string bindAddress = "127.0.0.1";
        std::uint16_t port = 0;  // 0: a free port
        Clock clock;             // empty: the steady clock
    };

    // Binds and starts serving. Throws std::system_error when the address
    // cannot be bound and std::invalid_argument when it is not an address.
    BacnetSimulator();
    explicit BacnetSimulator(Options options);
    // Stops serving and joins the thread.
    ~BacnetSimulator();
    BacnetSimulator(const BacnetSimulator&) = delete;
    BacnetSimulator& operator=(const BacnetSimulator&) = delete;

    Endpoint endpoint() const;
    std::uint16_t port() const;

    // Both throw std::out_of_range for an instance that is not served.
    void setProfile(std::uint32_t instance, const PointProfile& profile);
    void setFault(std::uint32_t instance, const PointFault& fault);
    void clearFaults();

    // Waits until every delayed answer has gone out; false when some are
    // still due after limit.
    bool waitForDelayedAnswers(std::chrono::milliseconds limit);

private:
    struct Point {
        PointProfile profile;
        PointFault fault;
    };
    struct DelayedAnswer {
        std::chrono::steady_clock::time_point due;
        Bytes frame;
        Endpoint to;
    };

    void serve();
    void handle(const Datagram& datagram);
    void sendDueAnswers();
    std::chrono::milliseconds nextWait();
    Point& pointAt(std::uint32_t instance);

    UdpSocket socket_;
    Clock clock_;
    mutable std::mutex mutex_;
    std::condition_variable delayedSent_;
    std::map<std::uint32_t, Point> points_;
    std::vector<DelayedAnswer> delayed_;
    std::atomic<bool> stopping_{false};
    StackThread thread_;
};

}  // namespace bacnet
