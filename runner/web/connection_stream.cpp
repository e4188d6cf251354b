/*
 * Serves the HTTP library a request already held in memory and sends the answer to a socket
 * without blocking in send. Reads copy from a request the caller must keep alive; writes wait in
 * poll on both the socket and the stop descriptor, so a slow reader cannot hold up a stop.
 */
#include "connection_stream.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ktohost::web {

namespace {

using Clock = std::chrono::steady_clock;

// On failure ip and port keep what the caller had in them. The numeric flags avoid a name lookup,
// which could block.
void nameOf(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port)
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                      sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    ip = host;
    port = std::atoi(service);
}

}  // namespace

bool ConnectionStream::is_writable() const
{
    pollfd watched[2] = {{socket_, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
    // With a timeout of 0 this only looks. A full send buffer still counts as writable, since
    // write can wait for room.
    return ::poll(watched, 2, 0) >= 0 && !(watched[0].revents & (POLLERR | POLLHUP)) && !watched[1].revents;
}

ssize_t ConnectionStream::read(char* ptr, std::size_t size)
{
    // Once the request is used up count is 0, which means end of input.
    const std::size_t count = std::min(size, request_.size() - read_);
    std::memcpy(ptr, request_.data() + read_, count);
    read_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* ptr, std::size_t size)
{
    // Each call gets a new deadline and returns after any progress, so a long answer may take
    // longer than stall_ in all.
    const auto giveUp = Clock::now() + stall_;
    for (;;) {
        // MSG_NOSIGNAL turns a closed connection into an error here instead of a SIGPIPE.
        const ssize_t sent = ::send(socket_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            written_ += static_cast<std::size_t>(sent);
            return sent;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now());
        if (left.count() <= 0) return -1;
        pollfd watched[2] = {{socket_, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
        // The cast above drops fractions, so 1 is added: 1.9 ms left waits 2 ms rather than waking
        // early.
        if (::poll(watched, 2, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) return -1;
        if (watched[1].revents) return -1;
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        nameOf(address, length, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        nameOf(address, length, ip, port);
}

}  // namespace ktohost::web
