// The pool that checks discovered devices: every item once, never more in
// flight than its workers, nor more of one group than its bound, items
// added while others run, and a failure of one item thrown at the end.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commissioning/bounded_work.h"

using namespace std::chrono_literals;
using ktohost::BoundedPool;

namespace {

// How many run at once, overall and by group, at the most.
struct Occupancy {
    std::mutex mutex;
    // The counters now and groupNow go up and down with the running items; most and groupMost keep
    // the peaks, which are what the test checks.
    unsigned int now = 0, most = 0;
    std::map<std::uint32_t, unsigned int> groupNow, groupMost;

    void enter(std::optional<std::uint32_t> group)
    {
        std::lock_guard<std::mutex> lock(mutex);
        most = std::max(most, ++now);
        // An item without a group counts towards the overall peak alone.
        if (group) groupMost[*group] = std::max(groupMost[*group], ++groupNow[*group]);
    }
    void leave(std::optional<std::uint32_t> group)
    {
        std::lock_guard<std::mutex> lock(mutex);
        --now;
        if (group) --groupNow[*group];
    }
};

TEST(BoundedPool, RunsEveryItemOnceWithinItsBounds)
{
    constexpr std::size_t kItems = 60;
    constexpr std::size_t kWorkers = 8;
    // Items 0, 3, 6, ... behind router 1; 1, 4, 7, ... behind router 2;
    // the others local.
    const auto groupOf = [](std::size_t item) -> std::optional<std::uint32_t> {
        // Item 4 gives remainder 1 and so group 2, item 3 gives group 1, and item 5 has no group
        // and is held back by the worker count only.
        if (item % 3 == 2) return std::nullopt;
        return static_cast<std::uint32_t>(item % 3 + 1);
    };
    Occupancy occupancy;
    std::vector<std::atomic<int>> runs(kItems);
    // Counts the items now running under each worker number. These vectors and the occupancy are
    // declared before the pool because its callbacks refer to them and they must outlive it.
    std::vector<std::atomic<int>> byWorker(kWorkers);
    {
        BoundedPool pool(
            kWorkers,
            [&](std::size_t item, std::size_t worker) {
                // The old value must be 0, or two items share a worker number at once. at() throws
                // if the number is not below kWorkers.
                EXPECT_EQ(0, byWorker.at(worker)++) << "worker " << worker << " runs two items";
                occupancy.enter(groupOf(item));
                std::this_thread::sleep_for(2ms);
                occupancy.leave(groupOf(item));
                ++runs[item];
                --byWorker[worker];
            },
            groupOf, 2);
        for (std::size_t item = 0; item < kItems / 2; ++item) pool.add(item);
        // The pause lets the first 30 items, of 2 ms each, get under way, so the second half
        // reaches a pool that is already working.
        std::this_thread::sleep_for(5ms);
        for (std::size_t item = kItems / 2; item < kItems; ++item) pool.add(item);
        pool.finish({}, 10ms);
    }
    for (std::size_t item = 0; item < kItems; ++item) EXPECT_EQ(1, runs[item].load()) << item;
    // These are upper bounds; a slow machine that never fills the pool still passes.
    EXPECT_LE(occupancy.most, kWorkers);
    EXPECT_LE(occupancy.groupMost[1], 2u);
    EXPECT_LE(occupancy.groupMost[2], 2u);
}

TEST(BoundedPool, ThrowsTheFailureOfAnItemOnceTheRunningOnesAreDone)
{
    std::atomic<int> ran{0};
    BoundedPool pool(2, [&](std::size_t item, std::size_t) {
        ++ran;
        if (item == 0) throw std::runtime_error("socket refused");
    });
    pool.add(0);
    // EXPECT_THROW looks at the type alone, so the inner handler compares the message and throws
    // the same exception on for the outer check.
    EXPECT_THROW(
        {
            try {
                pool.finish({}, 10ms);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ("socket refused", error.what());
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(1, ran.load());
}

TEST(BoundedPool, TicksWhileItWaits)
{
    std::atomic<int> ticks{0};
    // One item of 60 ms against a tick of 5 ms leaves room for about a dozen ticks, though a
    // single one is enough to pass.
    BoundedPool pool(1, [](std::size_t, std::size_t) { std::this_thread::sleep_for(60ms); });
    pool.add(0);
    pool.finish([&] { ++ticks; }, 5ms);
    EXPECT_GT(ticks.load(), 0);
}

}  // namespace
