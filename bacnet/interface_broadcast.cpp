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

}  // namespace

std::optional<std::uint32_t> interfaceBroadcastAddress(std::uint32_t address)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, freeifaddrs);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (ipv4Of(entry->ifa_addr) != address) continue;
        if ((entry->ifa_flags & IFF_BROADCAST) && entry->ifa_broadaddr)
            return ipv4Of(entry->ifa_broadaddr);
        if (entry->ifa_netmask) return address | ~ipv4Of(entry->ifa_netmask);
    }
    return std::nullopt;
}

}  // namespace bacnet
