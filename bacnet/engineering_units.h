#pragma once

#include <cstdint>
#include <string>

namespace bacnet {

// The name of a BACnet engineering unit as the standard spells it
// ("degrees-celsius", "percent-relative-humidity"), or its number as text
// for one this table does not name.
std::string unitsName(std::uint32_t units);

// How the unit is written beside a number ("°C", "%RH"); empty for
// no-units and for units this table does not name.
std::string unitsSymbol(std::uint32_t units);

}  // namespace bacnet
