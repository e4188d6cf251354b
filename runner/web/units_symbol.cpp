#include "units_symbol.h"

namespace ktohost::web {

namespace {

struct Symbol {
    std::uint32_t units;
    const char* symbol;
};

// The units a probe of this kind reports: temperature, humidity, pressure,
// flow, electrical ones and the ratios.
constexpr Symbol kSymbols[] = {
    {2, "mA"},    {3, "A"},    {4, "Ω"},     {5, "V"},     {6, "kV"},    {19, "kWh"},
    {27, "Hz"},   {29, "%RH"}, {30, "mm"},   {31, "m"},    {47, "W"},    {48, "kW"},
    {53, "Pa"},   {54, "kPa"}, {55, "bar"},  {62, "°C"},   {63, "K"},    {64, "°F"},
    {73, "s"},    {74, "m/s"}, {87, "l/s"},  {96, "ppm"},  {97, "ppb"},  {98, "%"},
    {122, "kΩ"},  {124, "mV"}, {135, "m³/h"},
};

}  // namespace

std::string unitsSymbol(std::uint32_t units)
{
    for (const Symbol& entry : kSymbols)
        if (entry.units == units) return entry.symbol;
    return std::string();
}

}  // namespace ktohost::web
