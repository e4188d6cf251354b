#pragma once

#include <optional>
#include <string>

namespace hostsim {

// The number a command-line value spells, when the whole text is one number.
inline std::optional<double> WholeNumber(const std::string& text)
{
    std::size_t used = 0;
    try {
        const double value = std::stod(text, &used);
        if (used != 0 && used == text.size()) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace hostsim
