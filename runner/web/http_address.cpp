/*
 * Splits a listening address into host and port, notes whether the host is a loopback one, and
 * builds the URL back from the parts.
 */
#include "http_address.h"

#include <arpa/inet.h>

namespace ktohost::web {

namespace {

bool parsePort(const std::string& text, unsigned int& port)
{
    // Only one to five digits get through, so stoul cannot throw; "99999" passes here and fails
    // the range check below.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(text);
    if (value > 65535) return false;
    port = static_cast<unsigned int>(value);
    return true;
}

}  // namespace

bool isLoopbackAddress(const std::string& address)
{
    if (address == "localhost" || address == "::1") return true;
    in_addr ipv4{};
    return inet_pton(AF_INET, address.c_str(), &ipv4) == 1 && (ntohl(ipv4.s_addr) >> 24) == 127;
}

std::string HttpAddress::url(unsigned int boundPort) const
{
    const bool ipv6 = host.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(boundPort) + "/";
}

std::optional<HttpAddress> parseHttpAddress(const std::string& text, std::string& problem)
{
    HttpAddress address;
    std::string portText = text;
    address.host = "127.0.0.1";
    if (!text.empty() && text[0] == '[') {
        const std::size_t end = text.find("]:");
        // A position of 1 means empty brackets, as in "[]:80".
        if (end == std::string::npos || end == 1) {
            problem = "needs [ADDRESS]:PORT for an IPv6 address, got \"" + text + "\"";
            return std::nullopt;
        }
        // For "[::1]:80" end is 4: the host is "::1" and the port text "80".
        address.host = text.substr(1, end - 1);
        portText = text.substr(end + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        address.host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        // "::1:80" splits at its last colon into "::1" and "80"; the colon left in the host shows
        // an IPv6 address without brackets.
        if (address.host.empty() || address.host.find(':') != std::string::npos) {
            problem = "needs PORT or ADDRESS:PORT, got \"" + text + "\"";
            return std::nullopt;
        }
    }
    if (!parsePort(portText, address.port)) {
        problem = "needs a port in 0..65535 (0: a free one), got \"" + text + "\"";
        return std::nullopt;
    }
    address.loopback = isLoopbackAddress(address.host);
    return address;
}

}  // namespace ktohost::web
