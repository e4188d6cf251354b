/*
 * Sorts its own copy of the samples, then reads the median and the percentiles off the sorted
 * order.
 */
#include "sample_stats.h"

#include <algorithm>
#include <cmath>

namespace deskbench {

Spread SpreadOf(std::vector<double> samples)
{
    Spread spread;
    if (samples.empty()) return spread;
    std::sort(samples.begin(), samples.end());
    // Ranks count from 1: for 25 samples 0.1 gives ceil(2.5) = 3, index 2. The clamp keeps the
    // index inside the vector.
    const auto rank = [&samples](double fraction) {
        const auto index = static_cast<std::size_t>(std::ceil(fraction * samples.size()));
        return samples[std::min(samples.size(), std::max<std::size_t>(index, 1)) - 1];
    };
    const std::size_t mid = samples.size() / 2;
    spread.median = samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2.0;
    spread.p10 = rank(0.1);
    spread.p90 = rank(0.9);
    spread.min = samples.front();
    spread.max = samples.back();
    return spread;
}

}  // namespace deskbench
