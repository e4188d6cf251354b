// printableText on arbitrary octets: what comes out is well-formed UTF-8
// with no control character, no C1 control and no bidirectional formatting
// character in it, and text that needs no escape comes out unchanged.
#include <string>

#include "FuzzSupport.h"
#include "base/printable_text.h"

namespace {

// Every code point of text, or false when it is not well-formed UTF-8.
bool codePoints(const std::string& text, std::u32string& points)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80    ? 1
                             : lead > 0xF4  ? 0
                             : lead >= 0xF0 ? 4
                             : lead >= 0xE0 ? 3
                             : lead >= 0xC2 ? 2
                                            : 0;
        if (length == 0 || at + length > text.size()) return false;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        const char32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < lowest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        points.push_back(point);
        at += length;
    }
    return true;
}

bool acted(char32_t point)
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x061C ||
           point == 0x200E || point == 0x200F || (point >= 0x2028 && point <= 0x202E) ||
           (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string shown = ktohost::printableText(text);
    std::u32string points;
    FUZZ_CHECK(codePoints(shown, points));
    for (const char32_t point : points) FUZZ_CHECK(!acted(point));

    std::u32string given;
    bool plain = codePoints(text, given) && text.find('\\') == std::string::npos;
    for (const char32_t point : given) plain = plain && !acted(point);
    if (plain) FUZZ_CHECK(shown == text);
    return 0;
}
