#include "udp_peer_socket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "bound_socket.h"

namespace bacnet {

UdpPeerSocket::UdpPeerSocket(const Endpoint& local, const Endpoint& peer, bool sharePort)
    : peer_(peer)
{
    fd_ = boundUdpSocket(local, sharePort);
    connect();
    local_ = localEndpointOf(fd_);
}

UdpPeerSocket::~UdpPeerSocket()
{
    ::close(fd_);
}

Endpoint UdpPeerSocket::local() const
{
    return local_;
}

// Fails while no route leads to the peer (a network not up yet); send tries again.
bool UdpPeerSocket::connect()
{
    const sockaddr_in address = peer_.toSockaddr();
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    return connected_;
}

int UdpPeerSocket::send(const Bytes& bytes)
{
    if (!connected_ && !connect()) return errno;
    int error = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), 0);
        if (sent == static_cast<ssize_t>(bytes.size())) return 0;
        if (sent >= 0) return EMSGSIZE;
        error = errno;
        // A refusal left over from an earlier exchange is reported by the
        // next call on the socket; it says nothing about this datagram.
        if (error != ECONNREFUSED && error != EINTR) return error;
    }
    return error;
}

void UdpPeerSocket::setTimeout(std::chrono::milliseconds timeout)
{
    if (timeout == timeoutSet_) return;
    timeval wait{};
    wait.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    wait.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0) timeoutSet_ = timeout;
}

UdpPeerSocket::Received UdpPeerSocket::receive(std::chrono::milliseconds timeout,
                                               std::uint8_t* buffer, std::size_t capacity,
                                               std::size_t& size)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (closed_) return Received::Closed;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Received::Timeout;
        setTimeout(left);
        // MSG_TRUNC: the result is the datagram's real length.
        const ssize_t got = ::recv(fd_, buffer, capacity, MSG_TRUNC);
        if (got < 0) {
            if (errno == ECONNREFUSED) return Received::Refused;
            if (errno == EAGAIN || errno == EWOULDBLOCK) continue;  // the deadline decides
            if (errno == EINTR) continue;
            return Received::Timeout;
        }
        // A shut-down socket reads as an empty datagram.
        if (closed_) return Received::Closed;
        if (static_cast<std::size_t>(got) > capacity) continue;
        size = static_cast<std::size_t>(got);
        return Received::Datagram;
    }
}

void UdpPeerSocket::close()
{
    if (closed_.exchange(true)) return;
    ::shutdown(fd_, SHUT_RD);
}

}  // namespace bacnet
