#pragma once

#include <atomic>
#include <chrono>
#include <optional>

#include "endpoint.h"
#include "protocol.h"

namespace bacnet {

struct Datagram {
    Bytes bytes;
    Endpoint sender;
};

// A bound IPv4 UDP socket, closed on destruction.
class UdpSocket {
public:
    // Binds to local (port 0: a free port). Throws std::system_error.
    explicit UdpSocket(const Endpoint& local);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    Endpoint local() const;
    // For a poller that watches many sockets; receive(0ms) then reads.
    int descriptor() const { return fd_; }
    // Lets sendTo reach a broadcast address (SO_BROADCAST): the kernel
    // refuses such a send with EACCES otherwise. Throws std::system_error.
    void allowBroadcast();
    // True when the whole datagram went out.
    bool sendTo(const Bytes& bytes, const Endpoint& peer);
    // The next datagram, or nothing when none arrived within timeout.
    // Datagrams longer than any BACnet/IP frame are dropped.
    std::optional<Datagram> receive(std::chrono::milliseconds timeout);
    // The next datagram already queued, into datagram (its buffer reused),
    // without waiting and without a poll; false when none is queued.
    bool receiveNow(Datagram& datagram);
    // Asks the kernel to queue up to bytes of datagrams (capped by the
    // system's limit); false when it refused.
    bool setReceiveBuffer(int bytes);
    // Ends receiving for good, from any thread: a receive waiting now and
    // every later one return nothing at once.
    void shutdownReceive();

private:
    int fd_ = -1;
    std::atomic<bool> receiveShut_{false};
    Endpoint local_;
};

}  // namespace bacnet
