#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "device/FloatText.h"

namespace {

float FloatOfBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string Ours(float value)
{
    char text[float_text::kMaxLength];
    return std::string(text, float_text::Format(text, value));
}

std::string Reference(float value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                           std::chars_format::general, 6)
                                 .ptr);
}

// Compares the bit patterns first, first + step, ... below 2^32; counts the
// patterns that took the short path into shortPath.
void ExpectSameText(std::uint64_t first, std::uint64_t last, std::uint64_t step, std::uint64_t& shortPath)
{
    int reported = 0;
    for (std::uint64_t pattern = first; pattern <= last && pattern < (std::uint64_t{1} << 32); pattern += step) {
        const float value = FloatOfBits(static_cast<std::uint32_t>(pattern));
        char text[float_text::kMaxLength];
        if (float_text::FormatShort(text, value) != nullptr) ++shortPath;
        const std::string ours = Ours(value), reference = Reference(value);
        if (ours != reference && reported++ < 10)
            ADD_FAILURE() << "bits " << std::hex << pattern << ": " << ours << ", to_chars " << reference;
    }
}

}  // namespace

// A sample of the 2^32 floats (bench/float_text_check checks them all):
// every 1999th bit pattern, and every float within 2^12 units of each power
// of ten and of each point where the decimal exponent or the digit count
// changes, where the short path's scaling and rounding are closest to wrong.
TEST(FloatText, SameTextAsToCharsForASampleOfAllFloats)
{
    std::uint64_t shortPath = 0;
    ExpectSameText(0, ~std::uint32_t{0}, 1999, shortPath);
    EXPECT_GT(shortPath, 2000000u);

    for (int exponent = -45; exponent <= 38; ++exponent) {
        for (double edge : {1.0, 9.999995, 9.999985, 1.000005}) {
            const float near = static_cast<float>(edge * std::pow(10.0, exponent));
            std::uint32_t bits;
            std::memcpy(&bits, &near, sizeof bits);
            const std::uint64_t first = bits > 4096 ? bits - 4096 : 0;
            for (std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{1} << 31})
                ExpectSameText(sign | first, sign | (bits + 4096), 1, shortPath);
        }
    }
}

// Exact ties at the seventh digit and the specials are left to to_chars.
TEST(FloatText, TiesAndSpecialsTakeToChars)
{
    const std::uint32_t specials[] = {0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc00000u, 0x7f800001u};
    for (std::uint32_t bits : specials) {
        char text[float_text::kMaxLength];
        EXPECT_EQ(nullptr, float_text::FormatShort(text, FloatOfBits(bits))) << std::hex << bits;
        EXPECT_EQ(Reference(FloatOfBits(bits)), Ours(FloatOfBits(bits))) << std::hex << bits;
    }
    // 1234565 and 0.5 past six digits: halfway, rounded to even by to_chars.
    for (float tie : {1234565.0f, 1234575.0f, -2000005.0f, 100000.5f}) {
        char text[float_text::kMaxLength];
        EXPECT_EQ(nullptr, float_text::FormatShort(text, tie)) << tie;
        EXPECT_EQ(Reference(tie), Ours(tie));
    }
    EXPECT_EQ("1.23456e+06", Ours(1234565.0f));
    EXPECT_EQ("1.23458e+06", Ours(1234575.0f));
}

TEST(FloatText, FormsOfTheShortPath)
{
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0"}, {-0.0f, "-0"}, {21.5f, "21.5"}, {3.14159274f, "3.14159"}, {-0.25f, "-0.25"},
        {1048576.0f, "1.04858e+06"}, {100000.0f, "100000"}, {999999.4f, "999999"}, {999999.6f, "1e+06"},
        {0.0001f, "0.0001"}, {0.00001f, "1e-05"}, {1e-45f, "1.4013e-45"}, {3.4028235e38f, "3.40282e+38"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(text, Ours(value)) << text;
}
