/*
 * Converts BACnet character strings to and from UTF-8, going through single code points except for
 * set 0, which is passed on unchanged. The two directions treat bad input differently. Decoding
 * reports a problem in its result or substitutes U+FFFD for code points that are no character,
 * while encoding throws std::invalid_argument and returns no partial text.
 */
#include "character_set.h"

#include <stdexcept>
#include <vector>

namespace bacnet {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c)
{
    // Surrogates and values above U+10FFFF have no UTF-8 form; replacing them first keeps the
    // four-octet branch within range.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The lead octet takes the bits above the low six: U+00E9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three octets carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code units of width octets each, big-endian.
DecodedText wideText(const std::uint8_t* octets, std::size_t size, std::size_t width,
                     std::uint8_t set)
{
    // Checked up front, because the loop below reads width octets at a time. An empty text passes
    // and decodes to an empty string.
    if (size % width != 0)
        return {std::nullopt, "a " + characterSetName(set) + " text of " + std::to_string(size) +
                                  " octets, not a multiple of " + std::to_string(width)};
    std::string text;
    for (std::size_t at = 0; at < size; at += width) {
        char32_t c = 0;
        // With width 4 the value fills all 32 bits, so it can exceed U+10FFFF; appendUtf8 deals
        // with that.
        for (std::size_t i = 0; i < width; ++i) c = (c << 8) | octets[at + i];
        appendUtf8(text, c);
    }
    return {text, ""};
}

// The code points of well-formed UTF-8.
std::vector<char32_t> codePoints(const std::string& utf8)
{
    std::vector<char32_t> points;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // Length 0 marks octets that cannot start a character: continuation octets 0x80 to 0xBF,
        // and 0xC0 and 0xC1, which could only begin overlong forms.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        // The bound is tested here so that the continuation octets can be read without further
        // checks.
        if (length == 0 || lead > 0xF4 || at + length > utf8.size())
            throw std::invalid_argument("text is not well-formed UTF-8");
        // Shifting the mask by the length strips the length bits: for three octets 0x7F >> 3 is
        // 0x0F, so E2 leaves 2.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + i]);
            if ((next & 0xC0) != 0x80) throw std::invalid_argument("text is not well-formed UTF-8");
            c = (c << 6) | (next & 0x3F);
        }
        // Smallest code point that needs each length, indexed by length. E0 80 80 decodes to 0,
        // below 0x800, and is refused as overlong.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw std::invalid_argument("text is not well-formed UTF-8");
        points.push_back(c);
        at += length;
    }
    return points;
}

}  // namespace

std::string characterSetName(std::uint8_t set)
{
    static const char* const names[] = {"UTF-8",     "IBM/Microsoft DBCS", "JIS X 0208",
                                        "UCS-4",     "UCS-2",              "ISO 8859-1"};
    // The size test guards the array: a set of 6 or more never indexes it.
    const std::string name = set < std::size(names) ? names[set] : "undefined";
    return name + " (" + std::to_string(set) + ")";
}

DecodedText decodeCharacterString(std::uint8_t set, const std::uint8_t* octets, std::size_t size)
{
    switch (set) {
    case character_set::kUtf8:
        return {std::string(reinterpret_cast<const char*>(octets), size), ""};
    case character_set::kUcs4:
        return wideText(octets, size, 4, set);
    case character_set::kUcs2:
        return wideText(octets, size, 2, set);
    case character_set::kIso8859_1: {
        std::string text;
        // ISO 8859-1 octets equal their code points, so 0xE9 is U+00E9.
        for (std::size_t i = 0; i < size; ++i) appendUtf8(text, octets[i]);
        return {text, ""};
    }
    default:
        return {std::nullopt, "text in character set " + characterSetName(set) + ", which is not decoded"};
    }
}

std::string encodeCharacterString(const std::string& utf8, std::uint8_t set)
{
    if (set == character_set::kUtf8) return utf8;
    if (set != character_set::kUcs2 && set != character_set::kIso8859_1)
        throw std::invalid_argument("no encoding into character set " + characterSetName(set));
    // UCS-2 has one 16-bit unit per character; characters above U+FFFF are refused, not split into
    // surrogate pairs.
    const char32_t most = set == character_set::kUcs2 ? 0xFFFF : 0xFF;
    std::string octets;
    for (const char32_t c : codePoints(utf8)) {
        if (c > most)
            throw std::invalid_argument("text with a character that " + characterSetName(set) +
                                        " lacks");
        // High octet first, to match what wideText reads: U+20AC gives 20 AC.
        if (set == character_set::kUcs2) octets += static_cast<char>(c >> 8);
        octets += static_cast<char>(c);
    }
    return octets;
}

}  // namespace bacnet
