#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "endpoint.h"
#include "protocol.h"
#include "udp_socket.h"

namespace bacnet {

// One UDP socket for every loopback address at one port: bound to the
// wildcard address on the loopback interface only, told the destination of
// each datagram (IP_PKTINFO), and answering from any loopback address. So
// thousands of simulated devices, each at a loopback address of its own,
// cost one descriptor and one port.
class LoopbackSocket {
public:
    // Called with each datagram received and the address it was sent to.
    using Receiver = std::function<void(const Datagram& datagram, std::uint32_t destination)>;

    // Binds port (0: a free one, never the standard BACnet/IP port) on the
    // loopback interface. Throws std::system_error.
    explicit LoopbackSocket(std::uint16_t port);
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    std::uint16_t port() const { return port_; }
    // From here on, sockets that set SO_REUSEADDR may bind this port on
    // loopback addresses of their own (a client of a simulated device, so
    // that it needs no port of its own). The bind itself took the port
    // alone, so another LoopbackSocket never gets the same one.
    void shareWithClients();
    // Asks the kernel to queue up to bytes of datagrams; false when it refused.
    bool setReceiveBuffer(int bytes);
    // True when the whole datagram went out from address from.
    bool sendFrom(const Bytes& bytes, std::uint32_t from, const Endpoint& to);
    // Waits up to timeout (zero: without limit) for datagrams and hands
    // each that came at once to receiver, in the order they came, with one
    // system call for a batch; false when none came within timeout or the
    // socket was shut down.
    bool receive(std::chrono::milliseconds timeout, const Receiver& receiver);
    // Ends receiving for good; a receive waiting now returns at once.
    void shutdownReceive();

private:
    struct Batch;
    void setTimeout(std::chrono::milliseconds timeout);

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::chrono::milliseconds timeoutSet_{0};
    // On the heap: a batch of frames would not fit a small serving stack.
    std::unique_ptr<Batch> batch_;
    Datagram datagram_;  // reused for every datagram handed on
};

}  // namespace bacnet
