#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ktohost {

// What a device says of one of the probe's analog inputs.
struct PointName {
    std::uint32_t instance = 0;
    std::optional<std::string> name;           // object-name
    std::optional<std::uint32_t> units;        // BACnet engineering units
};

struct PointNames {
    std::vector<PointName> points;  // one per point of the probe, in record order
    // Why some were not read, naming the first property that was not
    // ("object-name of analog-input 3000367: text in character set JIS X
    // 0208 (2), which is not decoded"); empty when all were.
    std::string problem;
};

// Reads object-name and units of the probe's four analog inputs from the
// BACnet/IP device at peer (HOST:PORT), each with one ReadProperty on a
// socket of its own, outside the plug-in. A device that leaves a request
// unanswered is asked nothing more: a run starts at most one timeout later.
PointNames readPointNames(const std::string& peer, std::chrono::milliseconds timeout);

}  // namespace ktohost
