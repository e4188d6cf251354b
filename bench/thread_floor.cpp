/*
 * Runs one thread per device against a single peer, each reading a range of analog inputs once per
 * 5-second period, and prints the running totals on request. RunThreadFloor blocks the signals
 * first, then starts the FloorDevice objects with staggered due times and serves signals until one
 * other than SIGUSR2 arrives. The devices add to one shared Counts, which therefore has to outlive
 * them.
 */
#include "thread_floor.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bacnet/bacnet_simulator.h"
#include "raw_bacnet_client.h"

namespace deskbench {

namespace {

using Clock = std::chrono::steady_clock;
using bacnet::BacnetSimulator;
constexpr std::chrono::milliseconds kPeriod{5000};

struct Counts {
    std::atomic<unsigned long> rounds{0};
    std::atomic<unsigned long> failed{0};
};

class FloorDevice {
public:
    FloorDevice(const bacnet::Endpoint& peer, Clock::time_point first, Counts& counts)
        : client_(peer), thread_([this, first, &counts] { run(first, counts); })
    {
    }
    ~FloorDevice()
    {
        {
            // Setting the flag under the mutex keeps the wake-up from falling between the thread's
            // check of stop_ and its sleep. The join below still waits for a round in progress.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

private:
    void run(Clock::time_point due, Counts& counts)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // wait_until returns stop_: false means that the due time came and a round starts, true
        // ends the thread.
        while (!wake_.wait_until(lock, due, [this] { return stop_; })) {
            // Released during the blocking reads, so that the destructor can set stop_ in the
            // middle of a round.
            lock.unlock();
            try {
                for (auto instance = BacnetSimulator::kFirstInstance;
                     instance <= BacnetSimulator::kLastInstance; ++instance)
                    client_.readAnalogInput(instance);
                ++counts.rounds;
            } catch (const std::exception&) {
                // The first read that throws ends the round; the remaining instances are not
                // tried.
                ++counts.failed;
            }
            // Steps by whole periods to keep the device's phase and drop missed rounds: due at 0 s
            // and done at 12 s, the next is at 15 s.
            const auto now = Clock::now();
            while (due <= now) due += kPeriod;
            lock.lock();
        }
    }

    RawBacnetClient client_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    // Declared last, so that the client, mutex, condition variable and flag exist before the
    // thread uses them.
    std::thread thread_;
};

}  // namespace

int RunThreadFloor(const std::string& peer, unsigned int devices)
{
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGUSR2);
    sigaddset(&waited, SIGTERM);
    sigaddset(&waited, SIGINT);
    // Must come before any thread starts: threads inherit the mask, and an unblocked one could
    // take the signal with its default action, ending the process before sigwait sees it.
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);

    const bacnet::Endpoint endpoint = bacnet::parseEndpoint(peer);
    Counts counts;
    std::vector<std::unique_ptr<FloorDevice>> threads;
    const auto start = Clock::now();
    // Four devices start at 0, 1250, 2500 and 3750 ms. With no devices the division is never
    // reached.
    for (unsigned int device = 0; device < devices; ++device)
        threads.push_back(std::make_unique<FloorDevice>(endpoint, start + kPeriod * device / devices, counts));
    std::printf("started threads=%u\n", devices);
    std::fflush(stdout);
    for (;;) {
        int received = 0;
        if (sigwait(&waited, &received) != 0) continue;
        if (received != SIGUSR2) break;
        std::printf("rounds=%lu failed=%lu\n", counts.rounds.load(), counts.failed.load());
        std::fflush(stdout);
    }
    threads.clear();
    return 0;
}

}  // namespace deskbench
