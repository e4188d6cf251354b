/*
 * Turns BACnet enumeration numbers into short names, and reliability names back into numbers.
 * Enumerations without gaps are arrays read by position through fromList, while those with gaps
 * are maps keyed by number; either way an unlisted number comes out in decimal, so callers get
 * printable text for whatever a device sends. The reliability table serves three functions and is
 * built during static initialization, so they must not be called from another file's static
 * initializers.
 */
#include "names.h"

#include <map>

namespace bacnet {

namespace {

// N is deduced from the array, so the bound follows when a name is appended. With the eight error
// classes, 2 gives "property" and 8 gives "8".
template <std::size_t N>
std::string fromList(const char* const (&names)[N], std::uint32_t value)
{
    return value < N ? names[value] : std::to_string(value);
}

}  // namespace

std::string errorClassName(std::uint32_t errorClass)
{
    // The position is the protocol value, here and in the other arrays: a name put in the middle
    // would shift all that follow it.
    static const char* const names[] = {"device",   "object", "property", "resources",
                                        "security", "services", "vt", "communication"};
    return fromList(names, errorClass);
}

std::string errorCodeName(std::uint32_t errorCode)
{
    // A map, because the listed codes are far apart and only some are named: 31 gives
    // "unknown-object", while 1 gives "1".
    static const std::map<std::uint32_t, const char*> names = {
        {0, "other"},
        {3, "device-busy"},
        {9, "invalid-data-type"},
        {25, "operational-problem"},
        {27, "read-access-denied"},
        {30, "timeout"},
        {31, "unknown-object"},
        {32, "unknown-property"},
        {42, "invalid-array-index"},
        {50, "property-is-not-an-array"},
    };
    auto it = names.find(errorCode);
    return it == names.end() ? std::to_string(errorCode) : it->second;
}

std::string rejectReasonName(std::uint32_t reason)
{
    // Covers 0 to 9 without a gap; 9 gives "unrecognized-service" and 10 gives "10".
    static const char* const names[] = {"other",
                                        "buffer-overflow",
                                        "inconsistent-parameters",
                                        "invalid-parameter-data-type",
                                        "invalid-tag",
                                        "missing-required-parameter",
                                        "parameter-out-of-range",
                                        "too-many-arguments",
                                        "undefined-enumeration",
                                        "unrecognized-service"};
    return fromList(names, reason);
}

std::string abortReasonName(std::uint32_t reason)
{
    // Covers 0 to 11, from "other" to "apdu-too-long".
    static const char* const names[] = {"other",
                                        "buffer-overflow",
                                        "invalid-apdu-in-this-state",
                                        "preempted-by-higher-priority-task",
                                        "segmentation-not-supported",
                                        "security-error",
                                        "insufficient-security",
                                        "window-size-out-of-range",
                                        "application-exceeded-reply-time",
                                        "out-of-resources",
                                        "tsm-timeout",
                                        "apdu-too-long"};
    return fromList(names, reason);
}

std::string applicationTagName(std::uint32_t tag)
{
    // Indexed by application tag number: 4 gives "REAL", 12 gives "Object Identifier" and 13 gives
    // "13".
    static const char* const names[] = {"Null",          "Boolean",         "Unsigned",
                                        "Signed",        "REAL",            "Double",
                                        "Octet String",  "Character String", "Bit String",
                                        "Enumerated",    "Date",            "Time",
                                        "Object Identifier"};
    return fromList(names, tag);
}

std::string eventStateName(std::uint32_t state)
{
    static const char* const names[] = {"normal",     "fault",     "offnormal",
                                        "high-limit", "low-limit", "life-safety-alarm"};
    return fromList(names, state);
}

namespace {

// Value 11 is not assigned.
const std::map<std::uint32_t, const char*> kReliabilities = {
    {0, "no-fault-detected"},
    {1, "no-sensor"},
    {2, "over-range"},
    {3, "under-range"},
    {4, "open-loop"},
    {5, "shorted-loop"},
    {6, "no-output"},
    {7, "unreliable-other"},
    {8, "process-error"},
    {9, "multi-state-fault"},
    {10, "configuration-error"},
    {12, "communication-failure"},
    {13, "member-fault"},
    {14, "monitored-object-fault"},
    {15, "tripped"},
    {16, "lamp-failure"},
    {17, "activation-failure"},
    {18, "renew-dhcp-failure"},
    {19, "renew-fd-registration-failure"},
    {20, "restart-auto-negotiation-failure"},
    {21, "restart-failure"},
    {22, "proprietary-command-failure"},
    {23, "faults-listed"},
    {24, "referenced-object-fault"},
};

}  // namespace

std::string reliabilityName(std::uint32_t reliability)
{
    // The gap at 11 is handled like a number past the end: it gives "11".
    auto it = kReliabilities.find(reliability);
    return it == kReliabilities.end() ? std::to_string(reliability) : it->second;
}

// The reverse of reliabilityName for listed names only. The match is exact and case-sensitive, and
// a number as text, such as "11", finds nothing, so the decimal fallback cannot be read back.
std::optional<std::uint32_t> reliabilityNamed(const std::string& name)
{
    // A plain walk over the table, as it is keyed by number; the names differ from each other, so
    // the first match is the only one.
    for (const auto& [value, text] : kReliabilities)
        if (name == text) return value;
    return std::nullopt;
}

// The map is ordered by value, so the list begins "no-sensor, over-range" and a newly added
// reliability appears at its numeric place without a change here.
std::string faultReliabilityList()
{
    std::string list;
    for (const auto& [value, text] : kReliabilities) {
        if (value == 0) continue;
        // The separator depends on whether the list is still empty, not on the position in the
        // map; as value 0 is skipped, the text does not start with a comma.
        list += (list.empty() ? "" : ", ") + std::string(text);
    }
    return list;
}

}  // namespace bacnet
