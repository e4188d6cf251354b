#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "npdu.h"
#include "protocol.h"

// The client side of ReadProperty: the request a client sends and what it
// makes of the datagram that answers it.
namespace bacnet {

// A complete datagram: Original-Unicast-NPDU expecting a reply, confirmed
// request without segmentation, max APDU 1476 octets; with a destination,
// to the device with that network and MAC behind the router it is sent to.
// Throws std::invalid_argument when the object identifier is out of range.
Bytes encodeReadPropertyRequest(std::uint8_t invokeId, const ReadPropertyRequest& request,
                                const std::optional<NetworkAddress>& destination = std::nullopt);

struct Answer {
    enum class Kind {
        Value,      // a Complex-ACK with a single REAL
        Error,      // an Error PDU
        Reject,     // a Reject PDU
        Abort,      // an Abort PDU
        Segmented,  // a segmented Complex-ACK, which this client never accepts
        Malformed,  // not a well-formed answer
        NonReal,    // a well-formed Complex-ACK whose value is not a REAL
        NotAnswer,  // a datagram that answers no request (e.g. a request itself)
    };
    Kind kind = Kind::Malformed;
    // Known whenever the APDU header could be read.
    std::optional<std::uint8_t> invokeId;
    // What a Complex-ACK says it answers.
    ReadPropertyRequest about;
    float value = 0.0f;
    // Short description of a failure, empty for Value and NotAnswer.
    std::string text;
};

Answer decodeReadPropertyAnswer(const std::uint8_t* data, std::size_t size);

}  // namespace bacnet
