#include "bounded_work.h"

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace ktohost {

namespace {

class Dispatcher {
public:
    explicit Dispatcher(const BoundedWork& job) : job_(job), started_(job.count, false) {}

    // The next item a worker may take, waiting while every item left
    // belongs to a group that is full; nothing when none is left.
    std::optional<std::size_t> take()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (failure_ || next_ >= job_.count) return std::nullopt;
            for (std::size_t item = next_; item < job_.count; ++item) {
                if (started_[item]) continue;
                const auto group = job_.groupOf ? job_.groupOf(item) : std::nullopt;
                if (group && running_[*group] >= job_.perGroup) continue;
                started_[item] = true;
                if (group) ++running_[*group];
                while (next_ < job_.count && started_[next_]) ++next_;
                return item;
            }
            changed_.wait(lock);
        }
    }

    void finished(std::size_t item, std::exception_ptr failure)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (const auto group = job_.groupOf ? job_.groupOf(item) : std::nullopt) --running_[*group];
        if (failure && !failure_) failure_ = failure;
        changed_.notify_all();
    }

    // Waits until every worker has ended, ticking meanwhile.
    void waitForWorkers(std::size_t workers)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (ended_ < workers) {
            if (changed_.wait_for(lock, job_.tickEvery, [&] { return ended_ >= workers; })) break;
            if (job_.tick) {
                lock.unlock();
                job_.tick();
                lock.lock();
            }
        }
    }

    void workerEnded()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++ended_;
        changed_.notify_all();
    }

    std::exception_ptr failure()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failure_;
    }

private:
    const BoundedWork& job_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> started_;
    std::size_t next_ = 0;  // no item below it is left
    std::map<std::uint32_t, unsigned int> running_;
    std::size_t ended_ = 0;
    std::exception_ptr failure_;
};

}  // namespace

void runBounded(const BoundedWork& job)
{
    if (job.count == 0) return;
    Dispatcher dispatcher(job);
    const std::size_t workers = std::max<std::size_t>(1, std::min(job.workers, job.count));
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t worker = 0; worker < workers; ++worker) {
        threads.emplace_back([&dispatcher, &job, worker] {
            while (const auto item = dispatcher.take()) {
                std::exception_ptr failure;
                try {
                    job.work(*item, worker);
                } catch (...) {
                    failure = std::current_exception();
                }
                dispatcher.finished(*item, failure);
            }
            dispatcher.workerEnded();
        });
    }
    dispatcher.waitForWorkers(workers);
    for (std::thread& thread : threads) thread.join();
    if (const auto failure = dispatcher.failure()) std::rethrow_exception(failure);
}

}  // namespace ktohost
