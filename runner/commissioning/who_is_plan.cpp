/*
 * Cuts an instance range into consecutive Who-Is requests that cover it without gap or overlap.
 */
#include "who_is_plan.h"

namespace ktohost {

std::vector<bacnet::WhoIs> whoIsPlan(const std::optional<bacnet::InstanceRange>& range)
{
    if (!range) return {bacnet::WhoIs{}};
    // 64 bits keep the + 1 here, and low += width below, from wrapping at the top of the 32-bit
    // range.
    const std::uint64_t span = std::uint64_t(range->high) - range->low + 1;
    // Rounds up to stay within the limit: a span of 10001 gives width 101 and 100 chunks, where
    // width 100 would need 101.
    const std::uint64_t width =
        std::max<std::uint64_t>(kWhoIsChunkWidth, (span + kMostWhoIsChunks - 1) / kMostWhoIsChunks);
    std::vector<bacnet::WhoIs> plan;
    for (std::uint64_t low = range->low; low <= range->high; low += width) {
        const std::uint64_t high = std::min<std::uint64_t>(range->high, low + width - 1);
        plan.push_back({bacnet::InstanceRange{static_cast<std::uint32_t>(low),
                                              static_cast<std::uint32_t>(high)}});
    }
    return plan;
}

}  // namespace ktohost
