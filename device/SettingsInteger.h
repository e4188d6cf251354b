#pragma once

#include <climits>
#include <cstdlib>
#include <string>

// The integer a settings text gives, read as atoi reads it (leading blanks,
// an optional sign, the decimal digits up to the first other character; no
// digits give 0). Where the number lies outside int, the result saturates to
// INT_MAX or INT_MIN: atoi's own result there is undefined and differs
// between processors.
inline int SettingsInteger(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
