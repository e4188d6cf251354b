#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The names of BACnet's engineering units, as the standard's text form
// writes them in lower case ("degrees-celsius" for 62).
namespace bacnet {

// The standard name of a units value; nothing for a value without one
// (reserved or vendor-defined).
std::optional<std::string> engineeringUnitsName(std::uint32_t units);

// The value of a standard name; nothing for a text that is none.
std::optional<std::uint32_t> engineeringUnitsNamed(const std::string& name);

// "degrees-celsius (62)", or the number alone when it has no name.
std::string engineeringUnitsText(std::uint32_t units);

}  // namespace bacnet
