#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "client_codec.h"
#include "protocol.h"

namespace bacnet {

// A ReadProperty answer whose value may be a REAL, a CharacterString, an
// Enumerated, an Unsigned or an object identifier (its instance in number):
// what a commissioning tool reads of a device's objects (present-value,
// object-name, units, the device's object-identifier).
struct PropertyAnswer {
    // Value, Error, Reject, Abort, ... as the REAL decoder classes them; a
    // well-formed non-REAL answer of one of the types above is a Value.
    Answer::Kind kind = Answer::Kind::Malformed;
    std::optional<std::uint8_t> invokeId;
    ReadPropertyRequest about;
    AppTag type = AppTag::Real;
    float real = 0.0f;
    std::string text;
    std::uint32_t number = 0;
    // What went wrong, empty for a Value.
    std::string problem;
};

PropertyAnswer decodePropertyAnswer(const std::uint8_t* data, std::size_t size);

}  // namespace bacnet
