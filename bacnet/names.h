#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Short names of BACnet enumerations for problem texts; values without a
// name here print as their number.
namespace bacnet {

std::string errorClassName(std::uint32_t errorClass);
std::string errorCodeName(std::uint32_t errorCode);
std::string rejectReasonName(std::uint32_t reason);
std::string abortReasonName(std::uint32_t reason);
std::string applicationTagName(std::uint32_t tag);
std::string eventStateName(std::uint32_t state);

// The reliability values by their standard names in lower case
// ("no-fault-detected", "no-sensor", "over-range", "open-loop", ...).
std::string reliabilityName(std::uint32_t reliability);
std::optional<std::uint32_t> reliabilityNamed(const std::string& name);
// The names of the reliabilities that are a fault (all but
// no-fault-detected), comma-separated, for a help text.
std::string faultReliabilityList();

}  // namespace bacnet
