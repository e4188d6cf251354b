/*
 * Rewrites text so that its control and formatting characters are shown instead of acted on, or
 * tells why a text would need that. ASCII is handled octet by octet, and anything from 0x80 up is
 * decoded first and then kept, escaped as a code point or, when malformed, escaped as a single
 * octet. The escaping functions share one loop and differ in the double quote; the refusing one
 * walks the same sequences and stops at the first finding.
 */
#include "printable_text.h"

#include <cstdint>
#include <cstdio>

#include "base/utf8_text.h"

namespace ktohost {

namespace {

std::string hexEscape(const char* form, unsigned int value)
{
    char text[12];
    std::snprintf(text, sizeof text, form, value);
    return text;
}

bool isC1Control(std::uint32_t codePoint)
{
    return codePoint >= 0x80 && codePoint <= 0x9F;
}

// Code points that change how the text around them is shown.
bool isFormatting(std::uint32_t codePoint)
{
    return isC1Control(codePoint) ||
           codePoint == 0x061C ||                             // Arabic letter mark
           codePoint == 0x200E || codePoint == 0x200F ||      // left-to-right/right-to-left marks
           codePoint == 0x2028 || codePoint == 0x2029 ||      // line and paragraph separators
           (codePoint >= 0x202A && codePoint <= 0x202E) ||    // embeddings and overrides
           (codePoint >= 0x2066 && codePoint <= 0x2069);      // isolates
}

std::string escaped(std::string_view text, bool escapeQuote)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        // Where char is signed, an octet such as 0x9B would be negative and pass for ASCII in the
        // comparisons below.
        const auto octet = static_cast<unsigned char>(c);
        if (octet >= 0x80) {
            std::uint32_t codePoint = 0;
            const std::size_t length = utf8SequenceAt(text, at, codePoint);
            if (length == 0) {
                out += hexEscape("\\x%02x", octet);
                // Skips one octet only, so that what follows is decoded afresh: 0xC3 followed by
                // "A" gives \xc3 and then A.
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
        // Without the doubling, a backslash and an n in the text would look the same as an escaped
        // line end.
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

std::optional<std::string> unprintableText(std::string_view text)
{
    std::uint32_t codePoint = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceAt(text, at, codePoint);
        if (length == 0) return std::string("is not valid UTF-8");
        at += length;
        // Tested before isFormatting, which covers the C1 controls too, so that U+0085 is reported
        // as a control character.
        if (codePoint < 0x20 || codePoint == 0x7F || isC1Control(codePoint))
            return std::string("holds a control character");
        if (isFormatting(codePoint))
            return "holds the formatting character " + hexEscape("U+%04X", codePoint);
    }
    return std::nullopt;
}

}  // namespace ktohost
