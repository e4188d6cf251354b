#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bacnet {

// The IPv4 broadcast address of the interface that holds address (host
// byte order): the interface's own broadcast address, or, where it has none
// (loopback), the address with every host bit of its netmask set, so that
// 127.0.0.1/8 gives 127.255.255.255. Nothing when no interface holds it.
std::optional<std::uint32_t> interfaceBroadcastAddress(std::uint32_t address);

// The name of the interface that holds address or whose broadcast address
// (as interfaceBroadcastAddress gives it) it is: "lo" for 127.0.0.1 and for
// 127.255.255.255. Nothing when no interface does.
std::optional<std::string> interfaceNameOf(std::uint32_t address);

}  // namespace bacnet
