#include "device_object.h"

namespace bacnet {

namespace {

constexpr std::uint32_t kFirstPoint = 3000367;

struct PointDescription {
    const char* name;
    std::uint32_t units;
};

// Engineering units: 62 degrees-Celsius, 98 percent, 29 percent-relative-humidity.
constexpr PointDescription kPoints[] = {
    {"probe temperature", 62},
    {"probe ramp", 98},
    {"probe humidity", 29},
    {"probe level", 98},
};

}  // namespace

std::string simulatedPointName(std::uint32_t instance)
{
    const std::uint32_t index = instance - kFirstPoint;
    if (index < std::size(kPoints)) return kPoints[index].name;
    return "analog-input " + std::to_string(instance);
}

std::uint32_t simulatedPointUnits(std::uint32_t instance)
{
    constexpr std::uint32_t kNoUnits = 95;
    const std::uint32_t index = instance - kFirstPoint;
    return index < std::size(kPoints) ? kPoints[index].units : kNoUnits;
}

}  // namespace bacnet
