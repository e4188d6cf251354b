#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "endpoint.h"
#include "udp_socket.h"

namespace bacnet {

// Devices that answer Who-Is with I-Am and nothing else: what a forged
// I-Am looks like to a client, or a device whose application hangs. Each
// listens on a free loopback port of its own and counts the requests it
// leaves unanswered.
class SilentDevices {
public:
    // Device k has instance firstInstance + k. Throws std::system_error.
    SilentDevices(std::size_t count, std::uint32_t firstInstance);
    ~SilentDevices();
    SilentDevices(const SilentDevices&) = delete;
    SilentDevices& operator=(const SilentDevices&) = delete;

    std::size_t size() const { return sockets_.size(); }
    Endpoint endpoint(std::size_t device) const;
    // The requests other than Who-Is device has received, and when the
    // first of them came.
    std::size_t requests(std::size_t device) const;
    std::optional<std::chrono::steady_clock::time_point> firstRequestAt(std::size_t device) const;

private:
    struct Heard {
        std::size_t requests = 0;
        std::optional<std::chrono::steady_clock::time_point> first;
    };
    void serve();

    const std::uint32_t firstInstance_;
    std::vector<std::unique_ptr<UdpSocket>> sockets_;
    mutable std::mutex mutex_;
    std::vector<Heard> heard_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace bacnet
