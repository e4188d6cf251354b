#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device_object.h"
#include "endpoint.h"
#include "loopback_socket.h"
#include "point_fault.h"
#include "point_profile.h"
#include "stack_thread.h"
#include "udp_socket.h"

namespace bacnet {

// BACnet/IP devices served by one thread (with a 64 KiB stack), each on a
// UDP port of its own, or each at a loopback address of its own on one
// port and socket (Options::addressPerDevice). Each serves the present-value of four analog-input
// objects as REAL, each following a profile over time, each with a fault
// that can be set while it runs; their other required properties
// (readAnalogInputProperty); and a device object that answers Who-Is with
// I-Am and ReadProperty of every required property (readDeviceProperty).
// Unknown objects and properties get the standard Error PDU.
class BacnetSimulator {
public:
    static constexpr std::uint32_t kFirstInstance = 3000367;
    static constexpr std::uint32_t kLastInstance = 3000370;
    static constexpr unsigned int kMaxDevices = 100000;

    // Seconds since the simulator started, as the profiles see it.
    using Clock = std::function<double()>;

    struct Options {
        std::string bindAddress = "127.0.0.1";
        // The first device's port; device k listens on port + k. 0: each a
        // free port.
        std::uint16_t port = 0;
        // Device k at the loopback address bindAddress + k, all on one
        // port (port, or 0: a free one) served by one socket; a client of
        // device k may bind clientEndpoint(k), which shares that port.
        // No broadcast socket.
        bool addressPerDevice = false;
        Clock clock;  // empty: the steady clock
        // The first device. Device k has instance device.instance + k and,
        // with more than one device, the name "NAME k+1".
        DeviceObject device;
        // How many devices, 1..kMaxDevices. Device k serves the values of
        // device 0 raised by k (21.5, 22.5, 23.5, ... for the constant).
        unsigned int devices = 1;
        // Analog inputs left out, for a device that lacks some of the points.
        std::set<std::uint32_t> absentPoints;
        // Also receive what is broadcast to the bound interface's broadcast
        // address on each device's port (a socket bound to one address does
        // not receive broadcasts; one bound to the broadcast address does).
        bool receiveBroadcasts = true;
    };

    // Binds and starts serving. Throws std::system_error when an address
    // cannot be bound and std::invalid_argument when it is not an address,
    // or when the devices' instances, ports or addresses would not fit, or
    // when the name cannot be sent in its character set.
    BacnetSimulator();
    explicit BacnetSimulator(Options options);
    // Stops serving and joins the thread.
    ~BacnetSimulator();
    BacnetSimulator(const BacnetSimulator&) = delete;
    BacnetSimulator& operator=(const BacnetSimulator&) = delete;

    std::size_t deviceCount() const { return devices_.size(); }
    // Of device 0 unless told; index must be below deviceCount().
    Endpoint endpoint(std::size_t device = 0) const;
    std::uint16_t port(std::size_t device = 0) const;
    // With addressPerDevice: where a client of the device binds, with
    // SO_REUSEADDR, so that it needs no port of its own: the simulator's
    // port, on a loopback address of its own (kClientAddressOffset above
    // the device's). Otherwise nothing.
    std::optional<Endpoint> clientEndpoint(std::size_t device = 0) const;
    static constexpr std::uint32_t kClientAddressOffset = 0x00400000;
    const DeviceObject& device(std::size_t device = 0) const;
    // The broadcast address also listened on; nothing when none is.
    std::optional<Endpoint> broadcastEndpoint(std::size_t device = 0) const;
    // The index of the device with that instance, or nothing.
    std::optional<std::size_t> deviceWithInstance(std::uint32_t instance) const;

    // On every device, or on one. Throw std::out_of_range for an instance
    // that is not served or a device that is not there.
    void setProfile(std::uint32_t instance, const PointProfile& profile);
    void setFault(std::uint32_t instance, const PointFault& fault);
    void setFault(std::size_t device, std::uint32_t instance, const PointFault& fault);
    void clearFaults();

    // Waits until every delayed answer has gone out; false when some are
    // still due after limit.
    bool waitForDelayedAnswers(std::chrono::milliseconds limit);

private:
    struct Point {
        PointProfile profile;
        PointFault fault;
    };
    struct Device {
        DeviceObject object;
        std::unique_ptr<UdpSocket> socket;  // none with addressPerDevice
        std::unique_ptr<UdpSocket> broadcastSocket;
        std::vector<ObjectId> objectList;
        std::map<std::uint32_t, Point> points;  // guarded by mutex_
    };
    struct DelayedAnswer {
        std::chrono::steady_clock::time_point due;
        Bytes frame;
        std::size_t device;
        Endpoint to;
    };

    // Sends a device's answers from its own address.
    class Sender {
    public:
        Sender(UdpSocket* own, LoopbackSocket* shared, std::uint32_t from)
            : own_(own), shared_(shared), from_(from)
        {
        }
        bool sendTo(const Bytes& bytes, const Endpoint& to) const
        {
            return own_ ? own_->sendTo(bytes, to) : shared_->sendFrom(bytes, from_, to);
        }

    private:
        UdpSocket* own_;
        LoopbackSocket* shared_;
        std::uint32_t from_;
    };

    void serve();
    void serveShared();
    void receiveFrom(UdpSocket& socket, std::size_t index);
    Sender senderOf(std::size_t device);
    void watch(int fd, std::uint64_t tag);
    void handle(std::size_t device, const Datagram& datagram);
    bool answerDeviceRequest(Device& device, const Datagram& datagram);
    void sendDueAnswers();
    std::chrono::milliseconds nextWait();
    Point& pointAt(std::size_t device, std::uint32_t instance);

    std::vector<Device> devices_;
    std::unique_ptr<LoopbackSocket> shared_;  // with addressPerDevice
    std::uint32_t firstAddress_ = 0;
    Datagram received_;  // reused by the serving thread
    Clock clock_;
    int poller_ = -1;  // epoll of every socket and of wakeUp_
    int wakeUp_ = -1;  // eventfd: the stop
    mutable std::mutex mutex_;
    std::condition_variable delayedSent_;
    // Changed only on the serving thread, under mutex_: that thread reads
    // it without the lock.
    std::vector<DelayedAnswer> delayed_;
    std::atomic<bool> stopping_{false};
    StackThread thread_;
};

}  // namespace bacnet
