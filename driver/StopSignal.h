#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// A stop request that a thread can wait for with a time limit. The wait is
// one futex wait on the request word: no mutex to take again on waking and
// nothing for the kernel to do at the end of a wait that timed out, so that
// thousands of devices pausing at once cost no more than their sleep.
// Where that futex call fails (a kernel older than the call, ENOSYS, or a
// seccomp policy that refuses it), every wait of the process from then on
// is the C library's timed wait on the monotonic clock, which knows the
// older kernels' calls itself: no failure makes a wait return early and
// spin. A request wakes every waiter at once, in either form.
class StopSignal {
public:
    // Waits until a stop is requested or pause has passed; true when stopped.
    bool waitFor(std::chrono::nanoseconds pause);
    void request();
    bool requested() const { return word_.load() != 0; }

private:
    bool waitWithLibrary(std::chrono::steady_clock::time_point deadline);

    std::atomic<int> word_{0};
    std::mutex mutex_;
    std::condition_variable requestMade_;
};
