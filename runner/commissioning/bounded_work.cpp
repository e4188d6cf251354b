/*
 * Runs queued item numbers on threads started as they are needed, up to a fixed number, and holds
 * back items whose group already has its full share running. add queues an item, each thread
 * alternates between take and the work, and finish waits for the end. The state they share is
 * guarded by mutex_, and one condition variable wakes idle threads and finish alike.
 */
#include "bounded_work.h"

#include <algorithm>

namespace ktohost {

BoundedPool::BoundedPool(std::size_t workers, Work work, GroupOf groupOf, unsigned int perGroup)
    : workers_(std::max<std::size_t>(1, workers)),
      work_(std::move(work)),
      groupOf_(std::move(groupOf)),
      perGroup_(std::max(1u, perGroup))
{
}

BoundedPool::~BoundedPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
}

void BoundedPool::add(std::size_t item)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(item);
    ++unfinished_;
    // A thread for each item that no idle thread will take.
    if (pending_.size() > threads_.size() - busy_ && threads_.size() < workers_) {
        const std::size_t worker = threads_.size();
        // A new thread counts as busy before it runs, because take begins with --busy_; without
        // this the unsigned count would wrap below zero.
        ++busy_;
        threads_.emplace_back([this, worker] { run(worker); });
    }
    changed_.notify_all();
}

// Called with the worker counted busy; it stays so when an item is given.
std::optional<std::size_t> BoundedPool::take()
{
    std::unique_lock<std::mutex> lock(mutex_);
    --busy_;
    for (;;) {
        if (closing_ || failure_) return std::nullopt;
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            // groupOf_ runs with mutex_ held, so it must not call back into the pool.
            const auto group = groupOf_ ? groupOf_(*it) : std::nullopt;
            if (group && running_[*group] >= perGroup_) continue;
            const std::size_t item = *it;
            pending_.erase(it);
            if (group) ++running_[*group];
            ++busy_;
            return item;
        }
        changed_.wait(lock);
    }
}

void BoundedPool::run(std::size_t worker)
{
    while (const auto item = take()) {
        std::exception_ptr failure;
        try {
            work_(*item, worker);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (const auto group = groupOf_ ? groupOf_(*item) : std::nullopt) --running_[*group];
        if (failure && !failure_) failure_ = failure;
        --unfinished_;
        changed_.notify_all();
    }
}

void BoundedPool::finish(const std::function<void()>& tick, std::chrono::milliseconds tickEvery)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // After a failure the items left are dropped: only the running ones end.
    const auto done = [this] { return failure_ ? unfinished_ == pending_.size() : unfinished_ == 0; };
    // With five items unfinished and three of them still pending, a failure makes this wait for
    // the other two only.
    while (!changed_.wait_for(lock, tickEvery, done)) {
        if (!tick) continue;
        // Unlocked so that workers can take and end items during tick, and so that tick may itself
        // call add.
        lock.unlock();
        tick();
        lock.lock();
    }
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace ktohost
