#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What discovery makes of one analog input of a device: whether the
// plug-in will read a sound value from it.
namespace ktohost {

enum class PointVerdict {
    Present,          // a REAL, in service, no fault, the units expected
    OutOfService,     // out-of-service (or its status flag) set
    Fault,            // a reliability other than no-fault-detected, or the fault flag
    UnexpectedUnits,  // units other than those expected of the point
    Missing,          // no present-value REAL
};

// "present", "out-of-service", "fault", "units-unexpected", "missing".
const char* verdictName(PointVerdict verdict);

// What was read of the point; nothing where a read gave no value.
struct PointReading {
    std::optional<float> value;  // present-value
    std::optional<std::vector<bool>> statusFlags;
    std::optional<bool> outOfService;
    std::optional<std::uint32_t> reliability;
    std::optional<std::uint32_t> units;
    // Why there is no value.
    std::string valueProblem;
};

struct PointJudgement {
    PointVerdict verdict = PointVerdict::Missing;
    // What is wrong ("reliability no-sensor", "out-of-service", "units
    // percent (98), expected degrees-celsius (62)"), the value's problem
    // when missing; empty when present.
    std::string problem;
};

// A fault comes before out-of-service, and both before the units; units
// that were not read, or no expectation, are no verdict.
PointJudgement judgePoint(const PointReading& reading, std::optional<std::uint32_t> expectedUnits);

}  // namespace ktohost
