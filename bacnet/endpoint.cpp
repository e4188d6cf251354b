/*
 * Converts IPv4 endpoints between host byte order, the network byte order of the socket
 * structures, and text. Bytes are swapped only in the sockaddr conversions and in parseHost, so
 * the rest can shift and compare plain integers. parseEndpoint splits off and checks the port,
 * then leaves the host part to parseHost, which tries a numeric address before a name lookup.
 */
#include "endpoint.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstdlib>
#include <stdexcept>

namespace bacnet {

bool Endpoint::isLoopback() const
{
    return (address >> 24) == 127;
}

std::string Endpoint::text() const
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF) + ":" +
           std::to_string(port);
}

sockaddr_in Endpoint::toSockaddr() const
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address);
    result.sin_port = htons(port);
    return result;
}

Endpoint Endpoint::fromSockaddr(const sockaddr_in& address)
{
    return Endpoint{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

Endpoint parseHost(const std::string& host)
{
    if (host.empty()) throw std::invalid_argument("host is empty");
    in_addr numeric{};
    // A numeric address returns here, without a resolver call that could block.
    if (inet_pton(AF_INET, host.c_str(), &numeric) == 1) return Endpoint{ntohl(numeric.s_addr), 0};

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0 || !found)
        throw std::invalid_argument("host \"" + host + "\" does not resolve to IPv4: " +
                                    gai_strerror(status));
    // The hints admit only AF_INET results, so the cast holds. The first result is used, and
    // copied before the list is freed.
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const Endpoint result{ntohl(address->sin_addr.s_addr), 0};
    freeaddrinfo(found);
    return result;
}

Endpoint parseEndpoint(const std::string& text)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        throw std::invalid_argument("address \"" + text + "\" is not HOST:PORT");
    const std::string portText = text.substr(colon + 1);
    // strtoul would accept a sign or leading blanks, so only digits may reach it; five of them
    // give at most 99999, which cannot overflow.
    if (portText.empty() || portText.find_first_not_of("0123456789") != std::string::npos ||
        portText.size() > 5)
        throw std::invalid_argument("address \"" + text + "\" has no numeric port");
    const unsigned long port = std::strtoul(portText.c_str(), nullptr, 10);
    if (port == 0 || port > 65535)
        throw std::invalid_argument("address \"" + text + "\" has port outside 1..65535");
    Endpoint result;
    try {
        result = parseHost(text.substr(0, colon));
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument("address \"" + text + "\": " + error.what());
    }
    result.port = static_cast<std::uint16_t>(port);
    return result;
}

}  // namespace bacnet
