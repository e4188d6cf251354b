/*
 * Decodes UTF-8 strictly, one sequence at a time, and builds the repair of whole texts on that
 * decoder. The repair looks for the first bad octet, returns a plain copy when there is none, and
 * otherwise keeps the good start and goes on sequence by sequence.
 */
#include "utf8_text.h"

namespace ktohost {

namespace {

// Three octets stand in for one, so a repaired text can be longer than the original.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The offset of the first octet that is not part of well-formed UTF-8, or
// the text's size.
std::size_t firstInvalid(std::string_view text)
{
    std::uint32_t codePoint = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceAt(text, at, codePoint);
        if (length == 0) return at;
        at += length;
    }
    return text.size();
}

}  // namespace

std::size_t utf8SequenceAt(std::string_view text, std::size_t at, std::uint32_t& codePoint)
{
    const auto octet = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The caller must pass an offset below text.size(); there is no check for it here.
    const unsigned char lead = octet(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong forms, so
    // all of them end in the 0 below.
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
        // Each octet adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (octet(at + i) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // E0 81 81 would decode to 0x41, below the 0x800 that three octets start at, and is refused as
    // overlong.
    if (codePoint < lowest || codePoint > 0x10FFFF || surrogate) return 0;
    return length;
}

std::string validUtf8(std::string_view text)
{
    std::size_t at = firstInvalid(text);
    if (at == text.size()) return std::string(text);
    std::string out(text.substr(0, at));
    std::uint32_t codePoint = 0;
    while (at < text.size()) {
        const std::size_t length = utf8SequenceAt(text, at, codePoint);
        if (length == 0) {
            out += kReplacement;
            // One replacement per octet: a cut-off E2 82 at the end becomes two.
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace ktohost
