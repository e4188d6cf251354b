#pragma once

// A float as `%g` prints it widened to double: six significant digits,
// fixed notation for decimal exponents -4 to 5 and scientific otherwise,
// trailing zeros dropped. The text is that of
// std::to_chars(double(value), std::chars_format::general, 6) for every
// float; the common case takes a short path of double arithmetic, and what
// it cannot round with certainty (NaN, infinities, values whose seventh
// digit onwards lies within rounding error of one half) goes to to_chars.

#include <charconv>
#include <cstdint>
#include <cstring>

namespace float_text {

// The longest text: "-1.23457e+38" and "-0.000123457", 12 characters.
constexpr std::size_t kMaxLength = 16;

namespace detail {

// Powers of ten as doubles, each the nearest double (exact up to 1e22).
constexpr double kPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12,
    1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25,
    1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38,
    1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49, 1e50, 1e51,
};

// magnitude × 10^(5 − exponent): the six leading digits before the point.
// The error is at most a few units of 2^-52 relative, under 1e-9 absolute.
inline double Scaled(double magnitude, int exponent)
{
    const int shift = 5 - exponent;
    return shift >= 0 ? magnitude * kPowersOfTen[shift] : magnitude / kPowersOfTen[-shift];
}

// How far from one half a fraction must lie for its rounding to be certain.
constexpr double kTieMargin = 1e-8;

}  // namespace detail

// The short path: writes the text at out (room for kMaxLength characters)
// and returns its end, or returns nullptr, having written nothing that
// counts, for a value it leaves to to_chars.
inline char* FormatShort(char* out, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (((bits >> 23) & 0xffu) == 0xffu) return nullptr;
    if (bits >> 31) *out++ = '-';
    if ((bits & 0x7fffffffu) == 0) {
        *out++ = '0';
        return out;
    }
    const double magnitude = value < 0 ? -static_cast<double>(value) : static_cast<double>(value);

    // The binary exponent of the double gives the decimal one to within one.
    std::uint64_t wide;
    std::memcpy(&wide, &magnitude, sizeof wide);
    const int binary = static_cast<int>((wide >> 52) & 0x7ffu) - 1023;
    int exponent = (binary * 1233) >> 12;
    double scaled = detail::Scaled(magnitude, exponent);
    // Either scaling is exact enough: a value within rounding error of a
    // power of ten rounds to the same six digits from both sides.
    if (scaled >= 1e6)
        scaled = detail::Scaled(magnitude, ++exponent);
    else if (scaled < 1e5)
        scaled = detail::Scaled(magnitude, --exponent);

    std::uint32_t digits = static_cast<std::uint32_t>(scaled);
    const double fraction = scaled - digits;
    if (fraction > 0.5 - detail::kTieMargin && fraction < 0.5 + detail::kTieMargin) return nullptr;
    if (fraction > 0.5) ++digits;
    if (digits == 1000000) {
        digits = 100000;
        ++exponent;
    }

    char text[6];
    for (int i = 5; i >= 0; --i) {
        text[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    int significant = 6;
    while (text[significant - 1] == '0') --significant;

    if (exponent < -4 || exponent >= 6) {
        *out++ = text[0];
        if (significant > 1) {
            *out++ = '.';
            for (int i = 1; i < significant; ++i) *out++ = text[i];
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int size = exponent < 0 ? -exponent : exponent;
        *out++ = static_cast<char>('0' + size / 10);
        *out++ = static_cast<char>('0' + size % 10);
        return out;
    }
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > exponent; --i) *out++ = '0';
        for (int i = 0; i < significant; ++i) *out++ = text[i];
        return out;
    }
    for (int i = 0; i <= exponent; ++i) *out++ = text[i];
    if (significant > exponent + 1) {
        *out++ = '.';
        for (int i = exponent + 1; i < significant; ++i) *out++ = text[i];
    }
    return out;
}

// Writes the text at out (room for kMaxLength characters) and returns its end.
inline char* Format(char* out, float value)
{
    if (char* end = FormatShort(out, value)) return end;
    return std::to_chars(out, out + kMaxLength, static_cast<double>(value), std::chars_format::general, 6).ptr;
}

}  // namespace float_text
