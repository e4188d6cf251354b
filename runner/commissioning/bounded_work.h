#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// Work on many items with a bounded number of them in flight at once.
namespace ktohost {

struct BoundedWork {
    // Items 0..count-1, each given once to work(item, worker), worker in
    // 0..workers-1 and never running two items at once.
    std::size_t count = 0;
    std::size_t workers = 1;
    std::function<void(std::size_t item, std::size_t worker)> work;
    // Items of one group (the same number) run at most perGroup at once;
    // an item without a group has no such bound. Empty: no groups.
    std::function<std::optional<std::uint32_t>(std::size_t item)> groupOf;
    unsigned int perGroup = 1;
    // Called on the calling thread every tickEvery while work goes on.
    std::function<void()> tick;
    std::chrono::milliseconds tickEvery{1000};
};

// Runs every item, the lowest free one first, on threads of its own, and
// returns when all are done. An exception from work ends the handing out
// of items and is thrown again once the running ones are done.
void runBounded(const BoundedWork& job);

}  // namespace ktohost
