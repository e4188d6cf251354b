/*
 * Turns an engineering-units number into a name or a symbol through one constant table. Both
 * lookups go through unitOf and differ in their fallback: an unlisted number gives its own digits
 * as the name, but an empty symbol.
 */
#include "engineering_units.h"

namespace bacnet {

namespace {

// The symbol may be empty, as for 95 (no-units), so an empty result of unitsSymbol does not tell
// that unit from an unlisted number.
struct Unit {
    std::uint32_t number;
    const char* name;
    const char* symbol;
};

// The units a sensor of this kind reports: temperature, humidity, pressure,
// flow, electrical and the ratios.
constexpr Unit kUnits[] = {
    {2, "milliamperes", "mA"},
    {3, "amperes", "A"},
    {4, "ohms", "Ω"},
    {5, "volts", "V"},
    {6, "kilovolts", "kV"},
    {19, "kilowatt-hours", "kWh"},
    {27, "hertz", "Hz"},
    {29, "percent-relative-humidity", "%RH"},
    {30, "millimeters", "mm"},
    {31, "meters", "m"},
    {47, "watts", "W"},
    {48, "kilowatts", "kW"},
    {53, "pascals", "Pa"},
    {54, "kilopascals", "kPa"},
    {55, "bars", "bar"},
    {62, "degrees-celsius", "°C"},
    {63, "degrees-kelvin", "K"},
    {64, "degrees-fahrenheit", "°F"},
    {73, "seconds", "s"},
    {74, "meters-per-second", "m/s"},
    {87, "liters-per-second", "l/s"},
    {95, "no-units", ""},
    {96, "parts-per-million", "ppm"},
    {97, "parts-per-billion", "ppb"},
    {98, "percent", "%"},
    {122, "kilohms", "kΩ"},
    {124, "millivolts", "mV"},
    {135, "cubic-meters-per-hour", "m³/h"},
};

// Scans the table in order and gives null for an unlisted number, which callers must test. The
// result points into the static table, so nobody frees it.
const Unit* unitOf(std::uint32_t units)
{
    for (const Unit& unit : kUnits)
        if (unit.number == units) return &unit;
    return nullptr;
}

}  // namespace

std::string unitsName(std::uint32_t units)
{
    const Unit* unit = unitOf(units);
    return unit ? unit->name : std::to_string(units);
}

std::string unitsSymbol(std::uint32_t units)
{
    const Unit* unit = unitOf(units);
    return unit ? unit->symbol : std::string();
}

}  // namespace bacnet
