/*
 * Relates an IPv4 address to the host's network interfaces by walking the getifaddrs list. Both
 * lookups fetch a fresh list per call, skip entries without an IPv4 address and leave the
 * broadcast address to broadcastOf. A list that cannot be fetched gives nothing, just as a missing
 * match does.
 */
#include "interface_broadcast.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace bacnet {

namespace {

std::uint32_t ipv4Of(const sockaddr* address)
{
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

// The broadcast address of one interface entry, or nothing.
std::optional<std::uint32_t> broadcastOf(const ifaddrs* entry)
{
    // The flag decides whether the field is a broadcast address at all; on a point-to-point link
    // the same storage holds the peer's address.
    if ((entry->ifa_flags & IFF_BROADCAST) && entry->ifa_broadaddr)
        return ipv4Of(entry->ifa_broadaddr);
    if (entry->ifa_netmask) return ipv4Of(entry->ifa_addr) | ~ipv4Of(entry->ifa_netmask);
    return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> interfaceBroadcastAddress(std::uint32_t address)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, freeifaddrs);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (ipv4Of(entry->ifa_addr) != address) continue;
        // An entry without a broadcast address does not end the search; a later one may hold the
        // same address.
        if (const auto broadcast = broadcastOf(entry)) return broadcast;
    }
    return std::nullopt;
}

std::optional<std::string> interfaceNameOf(std::uint32_t address)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, freeifaddrs);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        // An empty optional never equals an address. The name is copied because the list that owns
        // it is freed on return.
        if (ipv4Of(entry->ifa_addr) == address || broadcastOf(entry) == address)
            return std::string(entry->ifa_name);
    }
    return std::nullopt;
}

}  // namespace bacnet
