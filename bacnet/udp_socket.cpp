/*
 * Sends and receives datagrams on one bound UDP socket, each passed on with its sender's endpoint.
 * A receive either waits with poll until a deadline or takes what is already queued, and both ways
 * drop datagrams larger than one frame. Another thread ends the waiting kind through an atomic
 * flag and a shutdown of the descriptor, which itself stays open until destruction.
 */
#include "udp_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "bound_socket.h"

namespace bacnet {

namespace {

// Reads errno, so call it directly after the system call that failed.
[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

UdpSocket::UdpSocket(const Endpoint& local)
{
    fd_ = boundUdpSocket(local);
    // Asked of the bound socket, because with port 0 the port is not known before binding.
    local_ = localEndpointOf(fd_);
}

UdpSocket::~UdpSocket()
{
    ::close(fd_);
}

Endpoint UdpSocket::local() const
{
    return local_;
}

void UdpSocket::allowBroadcast()
{
    const int on = 1;
    if (::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) fail("SO_BROADCAST");
}

bool UdpSocket::sendTo(const Bytes& bytes, const Endpoint& peer)
{
    const sockaddr_in address = peer.toSockaddr();
    const ssize_t sent = ::sendto(fd_, bytes.data(), bytes.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent == static_cast<ssize_t>(bytes.size());
}

std::optional<Datagram> UdpSocket::receive(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Worked out anew on each pass, so interruptions and dropped datagrams do not lengthen the
        // wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (receiveShut_) return std::nullopt;
        pollfd watch{fd_, POLLIN, 0};
        // A negative timeout would make poll wait forever, hence the 0. Poll still runs once the
        // time is up, so a zero timeout can fetch a queued datagram.
        const int ready = ::poll(&watch, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready < 0 && errno == EINTR) continue;
        // A shut socket reads as readable, with nothing to read.
        if (ready <= 0 || receiveShut_) return std::nullopt;

        // Received into an uninitialised buffer of one frame, small enough
        // for a 64 KiB thread stack, and copied at its real length.
        std::uint8_t buffer[kMaxFrame];
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&sender), &length);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return std::nullopt;
        }
        // MSG_TRUNC makes got the real length even when the buffer held only part, which is how an
        // oversized datagram shows.
        if (static_cast<std::size_t>(got) > sizeof buffer) continue;
        Datagram datagram;
        datagram.bytes.assign(buffer, buffer + got);
        datagram.sender = Endpoint::fromSockaddr(sender);
        return datagram;
    }
}

bool UdpSocket::receiveNow(Datagram& datagram)
{
    std::uint8_t buffer[kMaxFrame];
    for (;;) {
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&sender), &length);
        if (got < 0 && errno == EINTR) continue;
        // An empty queue and a real error both end here, with datagram left untouched.
        if (got < 0) return false;
        if (static_cast<std::size_t>(got) > sizeof buffer) continue;
        datagram.bytes.assign(buffer, buffer + got);
        datagram.sender = Endpoint::fromSockaddr(sender);
        return true;
    }
}

bool UdpSocket::setReceiveBuffer(int bytes)
{
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

void UdpSocket::shutdownReceive()
{
    // Set before the shutdown, so that a receive woken by it finds the flag and returns nothing.
    receiveShut_ = true;
    ::shutdown(fd_, SHUT_RD);
}

}  // namespace bacnet
