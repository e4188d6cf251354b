#pragma once

#include <cstdint>

// Instances of the four analog-input objects, in the order the record holds them.
constexpr std::int32_t kPointInstances[4] = {3000367, 3000368, 3000369, 3000370};
