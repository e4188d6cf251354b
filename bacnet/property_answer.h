#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client_codec.h"
#include "protocol.h"

namespace bacnet {

// A ReadProperty answer whose value may be a REAL, a CharacterString, an
// Enumerated, an Unsigned, a Boolean, a BitString or an ObjectIdentifier:
// what a commissioning tool reads of a device's objects (present-value,
// object-name, units, status-flags, reliability, out-of-service, an
// object-list entry).
struct PropertyAnswer {
    // Value, Error, Reject, Abort, ... as the REAL decoder classes them; a
    // well-formed non-REAL answer of one of the types above is a Value. A
    // CharacterString in a character set that is not decoded stays NonReal,
    // its problem naming the set.
    Answer::Kind kind = Answer::Kind::Malformed;
    std::optional<std::uint8_t> invokeId;
    ReadPropertyRequest about;
    AppTag type = AppTag::Real;
    float real = 0.0f;
    std::string text;         // CharacterString, as UTF-8
    std::uint32_t number = 0;  // Enumerated, Unsigned; 0 or 1 for Boolean
    std::vector<bool> bits;    // BitString
    ObjectId object;           // ObjectIdentifier
    // What went wrong, empty for a Value.
    std::string problem;
};

PropertyAnswer decodePropertyAnswer(const std::uint8_t* data, std::size_t size);

}  // namespace bacnet
