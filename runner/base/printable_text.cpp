#include "printable_text.h"

#include <cstdint>
#include <cstdio>

namespace ktohost {

namespace {

std::string hexEscape(const char* form, unsigned int value)
{
    char text[12];
    std::snprintf(text, sizeof text, form, value);
    return text;
}

// Code points that change how the text around them is shown.
bool isFormatting(std::uint32_t codePoint)
{
    return (codePoint >= 0x80 && codePoint <= 0x9F) ||       // C1 controls
           codePoint == 0x061C ||                             // Arabic letter mark
           codePoint == 0x200E || codePoint == 0x200F ||      // left-to-right/right-to-left marks
           codePoint == 0x2028 || codePoint == 0x2029 ||      // line and paragraph separators
           (codePoint >= 0x202A && codePoint <= 0x202E) ||    // embeddings and overrides
           (codePoint >= 0x2066 && codePoint <= 0x2069);      // isolates
}

// The length of the well-formed UTF-8 sequence at text[at] (2 to 4) with
// its code point, or 0 when the octets there are not one.
std::size_t utf8Sequence(std::string_view text, std::size_t at, std::uint32_t& codePoint)
{
    const auto octet = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = octet(at);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((octet(at + i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (octet(at + i) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < lowest || codePoint > 0x10FFFF || surrogate) return 0;
    return length;
}

std::string escaped(std::string_view text, bool escapeQuote)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto octet = static_cast<unsigned char>(c);
        if (octet >= 0x80) {
            std::uint32_t codePoint = 0;
            const std::size_t length = utf8Sequence(text, at, codePoint);
            if (length == 0) {
                out += hexEscape("\\x%02x", octet);
                ++at;
            } else {
                if (isFormatting(codePoint))
                    out += hexEscape("\\u%04x", codePoint);
                else
                    out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        ++at;
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"':
            out += escapeQuote ? "\\\"" : "\"";
            break;
        default:
            if (octet < 0x20 || octet == 0x7F)
                out += hexEscape("\\x%02x", octet);
            else
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string printableText(std::string_view text)
{
    return escaped(text, false);
}

std::string quotedText(std::string_view text)
{
    return "\"" + escaped(text, true) + "\"";
}

}  // namespace ktohost
