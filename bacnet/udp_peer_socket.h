#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "endpoint.h"
#include "protocol.h"

namespace bacnet {

// A UDP socket on a local port of its own (or a shared one, on an address
// of its own), connected to one peer: the
// kernel hands it only that peer's datagrams and reports an ICMP port
// unreachable from the peer as a refusal. A receive is one blocking call
// with the wait as the socket's timeout; close() wakes it from any thread.
class UdpPeerSocket {
public:
    enum class Received { Datagram, Timeout, Refused, Closed };

    // Binds to local (port 0: a free port; with sharePort, a port shared
    // as boundUdpSocket says) and connects to peer. Throws
    // std::system_error when it cannot bind; a peer it cannot connect to
    // yet is connected to by the first send that can.
    UdpPeerSocket(const Endpoint& local, const Endpoint& peer, bool sharePort = false);
    ~UdpPeerSocket();
    UdpPeerSocket(const UdpPeerSocket&) = delete;
    UdpPeerSocket& operator=(const UdpPeerSocket&) = delete;

    Endpoint local() const;
    // 0 when the whole datagram went out, else the error (an errno value)
    // that kept it in.
    int send(const Bytes& bytes);
    // Waits up to timeout for the peer's next datagram and puts it into
    // buffer, its length into size. Datagrams longer than capacity are
    // dropped. One thread at a time.
    Received receive(std::chrono::milliseconds timeout, std::uint8_t* buffer,
                     std::size_t capacity, std::size_t& size);
    // Wakes a waiting receive; it and every later one give Closed.
    void close();
    bool closed() const { return closed_; }

private:
    bool connect();
    void setTimeout(std::chrono::milliseconds timeout);

    const Endpoint peer_;
    int fd_ = -1;
    Endpoint local_;
    bool connected_ = false;
    std::atomic<bool> closed_{false};
    std::chrono::milliseconds timeoutSet_{0};
};

}  // namespace bacnet
