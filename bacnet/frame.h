#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol.h"

// The BACnet/IP virtual link layer (BVLC) and network layer (NPDU) around
// an APDU: what a UDP datagram carries.
namespace bacnet {

// An Original-Unicast-NPDU carrying apdu to a device on the local network.
Bytes wrapApdu(const Bytes& apdu, bool expectingReply);
// An Original-Broadcast-NPDU carrying apdu to every device on the local
// network (no NPDU destination: a local broadcast).
Bytes wrapBroadcastApdu(const Bytes& apdu);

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
};

// Finds the APDU in a datagram; the result points into data.
Frame unwrapFrame(const std::uint8_t* data, std::size_t size);

}  // namespace bacnet
