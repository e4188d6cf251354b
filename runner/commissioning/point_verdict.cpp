/*
 * Sorts what was read of one analog input into a verdict with a problem text. judgePoint tests
 * from worst to mildest and returns at the first match, so the order of its tests is the
 * precedence of the verdicts.
 */
#include "point_verdict.h"

#include "bacnet/engineering_units.h"
#include "bacnet/names.h"
#include "bacnet/protocol.h"

namespace ktohost {

namespace {

// A flag counts as not set when the flags were not read or the list is too short.
bool flagSet(const PointReading& reading, std::size_t flag)
{
    return reading.statusFlags && reading.statusFlags->size() > flag && (*reading.statusFlags)[flag];
}

}  // namespace

const char* verdictName(PointVerdict verdict)
{
    switch (verdict) {
    case PointVerdict::Present: return "present";
    case PointVerdict::OutOfService: return "out-of-service";
    case PointVerdict::Fault: return "fault";
    case PointVerdict::UnexpectedUnits: return "units-unexpected";
    case PointVerdict::Missing: break;
    }
    // Outside the switch, so a value beyond the enumerators also gets a name.
    return "missing";
}

PointJudgement judgePoint(const PointReading& reading, std::optional<std::uint32_t> expectedUnits)
{
    if (!reading.value) return {PointVerdict::Missing, reading.valueProblem};
    if (reading.reliability && *reading.reliability != bacnet::kNoFaultDetected)
        return {PointVerdict::Fault, "reliability " + bacnet::reliabilityName(*reading.reliability)};
    // Reached only when reliability is absent or reports no fault.
    if (flagSet(reading, bacnet::status_flag::kFault))
        return {PointVerdict::Fault, "fault flag set, reliability not given"};
    // Either source is enough: a property read as false does not override a set flag.
    if (reading.outOfService.value_or(false) || flagSet(reading, bacnet::status_flag::kOutOfService))
        return {PointVerdict::OutOfService, "out-of-service"};
    if (expectedUnits && reading.units && *reading.units != *expectedUnits)
        return {PointVerdict::UnexpectedUnits,
                "units " + bacnet::engineeringUnitsText(*reading.units) + ", expected " +
                    bacnet::engineeringUnitsText(*expectedUnits)};
    return {PointVerdict::Present, ""};
}

}  // namespace ktohost
