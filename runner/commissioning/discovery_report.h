#pragma once

#include <string>
#include <vector>

#include "discovery.h"

// What ktohost --discover prints: a table for people, JSON or CSV for
// scripts. Names and texts that came from the devices are escaped in the
// table and the CSV (printableText); JSON escapes them by its own rules.
namespace ktohost {

enum class DiscoveryFormat { Table, Json, Csv };

// One row per device and point, columns aligned, ending with a summary
// line; with no device, one line saying where the Who-Is went.
std::string discoveryTable(const std::vector<FoundDevice>& devices,
                           const DiscoveryOptions& options);

// One JSON document: "who_is" (where it went), "timeout_ms", and "devices",
// an array of one object per device, each with "points", an array of one
// object per point.
std::string discoveryJson(const std::vector<FoundDevice>& devices,
                          const DiscoveryOptions& options);

// A header line, then one line per device and point.
std::string discoveryCsv(const std::vector<FoundDevice>& devices);

// The line that says no device answered, and where the Who-Is went.
std::string noDeviceAnswered(const DiscoveryOptions& options);

}  // namespace ktohost
