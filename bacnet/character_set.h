#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The character sets of a BACnet CharacterString (the octet before its
// text) and their conversion to and from UTF-8.
namespace bacnet {

namespace character_set {
constexpr std::uint8_t kUtf8 = 0;  // ANSI X3.4, extended to UTF-8
constexpr std::uint8_t kDbcs = 1;  // IBM/Microsoft DBCS
constexpr std::uint8_t kJisX0208 = 2;
constexpr std::uint8_t kUcs4 = 3;  // ISO 10646, four octets big-endian
constexpr std::uint8_t kUcs2 = 4;  // ISO 10646, two octets big-endian
constexpr std::uint8_t kIso8859_1 = 5;
}  // namespace character_set

// "ISO 8859-1 (5)", "JIS X 0208 (2)", "undefined (9)".
std::string characterSetName(std::uint8_t set);

// The text of a CharacterString as UTF-8, or why it has none.
struct DecodedText {
    std::optional<std::string> utf8;
    std::string problem;
};

// Sets 0, 3, 4 and 5 are decoded: set 0 as it is (octets that are not
// well-formed UTF-8 stay, for the printing to escape), UCS-2 and UCS-4
// code points that are no character (surrogates, above U+10FFFF) as
// U+FFFD. A text whose length does not fit its set, and sets 1 and 2
// (whose code page or encoding the string does not say), give a problem
// that names the set.
DecodedText decodeCharacterString(std::uint8_t set, const std::uint8_t* octets, std::size_t size);

// utf8 in set 0, 4 or 5: the octets after the character-set octet (for
// set 0 the text as it is, well-formed or not). Throws
// std::invalid_argument for another set, and, for sets 4 and 5, for text
// that is not well-formed UTF-8 or holds a character the set lacks.
std::string encodeCharacterString(const std::string& utf8, std::uint8_t set);

}  // namespace bacnet
