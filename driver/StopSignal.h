#pragma once

#include <atomic>
#include <chrono>

// A stop request that a thread can wait for with a time limit. The wait is
// one futex wait on the request word: no mutex to take again on waking and
// nothing for the kernel to do at the end of a wait that timed out, so that
// thousands of devices pausing at once cost no more than their sleep. A
// request wakes every waiter at once.
class StopSignal {
public:
    // Waits until a stop is requested or pause has passed; true when stopped.
    bool waitFor(std::chrono::nanoseconds pause);
    void request();
    bool requested() const { return word_.load() != 0; }

private:
    std::atomic<int> word_{0};
};
