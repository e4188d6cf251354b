#pragma once

#include <cstdint>
#include <string>

#include <netinet/in.h>

namespace bacnet {

// An IPv4 UDP address; address and port in host byte order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    bool operator==(const Endpoint& other) const
    {
        return address == other.address && port == other.port;
    }
    bool isLoopback() const;
    std::string text() const;
    sockaddr_in toSockaddr() const;
    static Endpoint fromSockaddr(const sockaddr_in& address);
};

// "HOST:PORT" with HOST an IPv4 address or a name that resolves to one and
// PORT in 1..65535. Throws std::invalid_argument saying what is wrong.
Endpoint parseEndpoint(const std::string& text);

// An IPv4 address or resolvable name alone, for binding; port is set to 0.
Endpoint parseHost(const std::string& host);

}  // namespace bacnet
