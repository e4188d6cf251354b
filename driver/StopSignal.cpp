#include "StopSignal.h"

#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The futex call that takes the C library's timespec: 32-bit processors
// built with 64-bit time need the time64 form of the system call.
#ifdef SYS_futex_time64
constexpr long kFutexCall = SYS_futex_time64;
#else
constexpr long kFutexCall = SYS_futex;
#endif

static_assert(sizeof(std::atomic<int>) == sizeof(int), "the futex word is a plain int");

int* FutexWord(std::atomic<int>& word)
{
    return reinterpret_cast<int*>(&word);
}

}  // namespace

bool StopSignal::waitFor(std::chrono::nanoseconds pause)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + pause;
    while (!requested()) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        timespec timeout{};
        timeout.tv_sec = static_cast<decltype(timeout.tv_sec)>(left.count() / 1000000000);
        timeout.tv_nsec = static_cast<decltype(timeout.tv_nsec)>(left.count() % 1000000000);
        // Returns at once when the word is no longer 0; woken early or by a
        // signal, the loop tests the request and waits for the rest.
        syscall(kFutexCall, FutexWord(word_), FUTEX_WAIT_PRIVATE, 0, &timeout, nullptr, 0);
    }
    return true;
}

void StopSignal::request()
{
    word_.store(1);
    syscall(kFutexCall, FutexWord(word_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
