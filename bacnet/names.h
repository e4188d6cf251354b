#pragma once

#include <cstdint>
#include <string>

// Short names of BACnet enumerations for problem texts; values without a
// name here print as their number.
namespace bacnet {

std::string errorClassName(std::uint32_t errorClass);
std::string errorCodeName(std::uint32_t errorCode);
std::string rejectReasonName(std::uint32_t reason);
std::string abortReasonName(std::uint32_t reason);
std::string applicationTagName(std::uint32_t tag);

}  // namespace bacnet
