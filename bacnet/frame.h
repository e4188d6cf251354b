#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "endpoint.h"
#include "npdu.h"
#include "protocol.h"

// The BACnet/IP virtual link layer (BVLC) and network layer (NPDU) around
// an APDU: what a UDP datagram carries.
namespace bacnet {

// An Original-Unicast-NPDU carrying apdu; with a destination, to the device
// with that network and MAC behind the router the datagram goes to (hop
// count 255).
Bytes wrapApdu(const Bytes& apdu, bool expectingReply,
               const std::optional<NetworkAddress>& destination = std::nullopt);
// An Original-Broadcast-NPDU carrying apdu to every device on the local
// network (no NPDU destination: a local broadcast).
Bytes wrapBroadcastApdu(const Bytes& apdu);
// A datagram of BVLC function carrying the NPDU header and payload (an APDU,
// or a network-layer message's type and octets when networkMessage).
Bytes wrapNpdu(std::uint8_t bvlcFunction, const NpduHeader& header, const std::uint8_t* payload,
               std::size_t size, bool networkMessage = false);

struct Frame {
    enum class Status {
        Apdu,       // apdu and apduSize are set
        NotApdu,    // a BVLC or network-layer message, no application data
        Malformed,  // problem says what is wrong
    };
    Status status = Status::Malformed;
    const std::uint8_t* apdu = nullptr;
    std::size_t apduSize = 0;
    std::string problem;
    // The B/IP address a Forwarded-NPDU names as where it came from.
    std::optional<Endpoint> origin;
    // The NPDU's SNET/SADR: the sender is on that network behind a router.
    std::optional<NetworkAddress> source;
    // The NPDU's DNET/DADR.
    std::optional<NetworkAddress> destination;
};

// Finds the APDU in a datagram; the result points into data.
Frame unwrapFrame(const std::uint8_t* data, std::size_t size);

}  // namespace bacnet
