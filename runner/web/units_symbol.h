#pragma once

#include <cstdint>
#include <string>

namespace ktohost::web {

// How the page writes a BACnet engineering unit beside a number ("°C" for
// degrees-celsius, "%RH"); empty for no-units and for the units it has no
// symbol for, which the page names instead.
std::string unitsSymbol(std::uint32_t units);

}  // namespace ktohost::web
