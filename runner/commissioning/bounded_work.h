#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Work on items as they come, a bounded number of them in flight at once.
namespace ktohost {

class BoundedPool {
public:
    // work(item, worker) runs each item added once, on a thread of the
    // pool, worker in 0..workers-1 and never running two items at once.
    using Work = std::function<void(std::size_t item, std::size_t worker)>;
    // Items of one group (the same number) run at most perGroup at once;
    // an item without a group has no such bound. Empty: no groups.
    using GroupOf = std::function<std::optional<std::uint32_t>(std::size_t item)>;

    BoundedPool(std::size_t workers, Work work, GroupOf groupOf = {}, unsigned int perGroup = 1);
    // Ends the handing out of items and joins the threads.
    ~BoundedPool();
    BoundedPool(const BoundedPool&) = delete;
    BoundedPool& operator=(const BoundedPool&) = delete;

    // Queues item, starting a thread when every one so far is busy and
    // fewer than workers run. Items are taken in the order added, passing
    // over those whose group is full.
    void add(std::size_t item);
    // Waits until every item added has run, calling tick every tickEvery
    // meanwhile; then throws again the first exception that work threw
    // (which ended the handing out of items).
    void finish(const std::function<void()>& tick, std::chrono::milliseconds tickEvery);

private:
    std::optional<std::size_t> take();
    void run(std::size_t worker);

    const std::size_t workers_;
    const Work work_;
    const GroupOf groupOf_;
    const unsigned int perGroup_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> pending_;
    std::map<std::uint32_t, unsigned int> running_;
    std::size_t busy_ = 0;
    std::size_t unfinished_ = 0;
    bool closing_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

}  // namespace ktohost
