#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text that came from the network is UTF-8 as BACnet says, but nothing
// makes a device keep to that. What leaves ktohost (the host lines, every
// JSON output, the page's metrics) is valid UTF-8, by one rule.
namespace ktohost {

// The length (1 to 4) of the well-formed UTF-8 sequence at text[at], with
// its code point; 0 when the octets there are not one (a stray
// continuation octet, an overlong form, a surrogate, past U+10FFFF, a
// sequence cut short).
std::size_t utf8SequenceAt(std::string_view text, std::size_t at, std::uint32_t& codePoint);

// text with every octet that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD, the replacement character; valid text as it is.
std::string validUtf8(std::string_view text);

}  // namespace ktohost
