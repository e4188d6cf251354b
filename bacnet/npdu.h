#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol.h"

// The BACnet network layer (NPDU header, ANSI/ASHRAE 135 clause 6.2): the
// destination a router forwards to and the source it names for a device on
// a network behind it.
namespace bacnet {

// DNET of a global broadcast: every network.
constexpr std::uint16_t kGlobalNetwork = 0xFFFF;
// The hop count a request starts with.
constexpr std::uint8_t kMaxHopCount = 255;

// A network number and a MAC on that network. An empty MAC as destination
// is a broadcast on the network.
struct NetworkAddress {
    std::uint16_t network = 0;
    Bytes mac;

    bool operator==(const NetworkAddress& other) const
    {
        return network == other.network && mac == other.mac;
    }
    bool operator!=(const NetworkAddress& other) const { return !(*this == other); }
};

struct NpduHeader {
    bool expectingReply = false;
    std::optional<NetworkAddress> destination;
    std::optional<NetworkAddress> source;
    std::uint8_t hopCount = kMaxHopCount;
};

// Network-layer message types this stack sends or answers.
namespace network_message {
constexpr std::uint8_t kWhoIsRouterToNetwork = 0x00;
constexpr std::uint8_t kIAmRouterToNetwork = 0x01;
constexpr std::uint8_t kRejectMessageToNetwork = 0x03;
}  // namespace network_message

// Appends the header; networkMessage sets the control bit that says a
// network-layer message follows instead of an APDU. Throws
// std::invalid_argument for a MAC longer than 255 octets or a source
// without MAC.
void putNpduHeader(Bytes& out, const NpduHeader& header, bool networkMessage = false);

struct Npdu {
    enum class Status { Apdu, NetworkMessage, Malformed };
    Status status = Status::Malformed;
    NpduHeader header;
    // Of a network-layer message.
    std::uint8_t messageType = 0;
    // The APDU, or the network-layer message's octets after its type (and
    // vendor id); points into the decoded data.
    const std::uint8_t* payload = nullptr;
    std::size_t payloadSize = 0;
    std::string problem;  // when Malformed
};

Npdu decodeNpdu(const std::uint8_t* data, std::size_t size);

// A MAC as hex digits, two per octet ("07", "c0a80001bac0").
std::string macText(const Bytes& mac);

}  // namespace bacnet
