#pragma once

#include <vector>

namespace deskbench {

// The middle and the spread of a set of samples: median, 10th and 90th
// percentile (nearest rank), smallest and largest.
struct Spread {
    double median = 0.0;
    double p10 = 0.0;
    double p90 = 0.0;
    double min = 0.0;
    double max = 0.0;
};

// All zero for no samples.
Spread SpreadOf(std::vector<double> samples);

}  // namespace deskbench
