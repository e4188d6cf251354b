/*
 * Creates bound UDP sockets and reads back their local endpoint; the caller owns the returned
 * descriptor and has to close it.
 */
#include "bound_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace bacnet {

int boundUdpSocket(const Endpoint& local, bool sharePort)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    const int on = 1;
    // The option has to be set before bind, which is where it takes effect.
    if (sharePort && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "SO_REUSEADDR");
    }
    const sockaddr_in address = local.toSockaddr();
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "bind " + local.text());
    }
    return fd;
}

Endpoint localEndpointOf(int fd)
{
    sockaddr_in bound{};
    // Goes in as the buffer's size and comes back as the address's length.
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    return Endpoint::fromSockaddr(bound);
}

}  // namespace bacnet
