/*
 * Gives names for BACnet enumeration values through constant tables. Enumerations numbered without
 * gaps from 0 use an array indexed by the value, read through fromList; the error codes listed
 * here have gaps and use a map. Either way a value outside the table comes back as its decimal
 * digits, so callers always get printable text.
 */
#include "names.h"

#include <map>

namespace bacnet {

namespace {

// N is deduced from the array, so the bound follows the table when a name is appended.
template <std::size_t N>
std::string fromList(const char* const (&names)[N], std::uint32_t value)
{
    return value < N ? names[value] : std::to_string(value);
}

}  // namespace

std::string errorClassName(std::uint32_t errorClass)
{
    // The position is the number, here and in the other arrays: "property" is 2 because it stands
    // third. Inserting or reordering entries would rename the values after them. With eight names,
    // 8 gives "8".
    static const char* const names[] = {"device",   "object", "property", "resources",
                                        "security", "services", "vt", "communication"};
    return fromList(names, errorClass);
}

std::string errorCodeName(std::uint32_t errorCode)
{
    // Keyed by number, so entries can be added anywhere without fillers: 31 gives
    // "unknown-object", while the unlisted 26 gives "26".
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
    // Covers 0 to 9.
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
    // Covers 0 to 11. The numbering is separate from that of the reject reasons: 4 is
    // "segmentation-not-supported" here but "invalid-tag" there, so the caller must pick the
    // function that matches the kind of answer.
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
    // Covers tags 0 (Null) to 12 (Object Identifier); 13 and up print as digits.
    static const char* const names[] = {"Null",          "Boolean",         "Unsigned",
                                        "Signed",        "REAL",            "Double",
                                        "Octet String",  "Character String", "Bit String",
                                        "Enumerated",    "Date",            "Time",
                                        "Object Identifier"};
    return fromList(names, tag);
}

}  // namespace bacnet
