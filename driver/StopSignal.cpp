#include "StopSignal.h"

#include <cerrno>
#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The futex call that takes the C library's timespec: 32-bit processors
// built with 64-bit time need the time64 form of the system call, which
// kernels have from 5.1 on.
#ifdef SYS_futex_time64
constexpr long kFutexCall = SYS_futex_time64;
#else
constexpr long kFutexCall = SYS_futex;
#endif

static_assert(sizeof(std::atomic<int>) == sizeof(int), "the futex word is a plain int");

// Set for good once the futex call has failed in a way that is not part of
// waiting: every wait of the process then takes the C library's form.
std::atomic<bool> futexRefused{false};

int* FutexWord(std::atomic<int>& word)
{
    return reinterpret_cast<int*>(&word);
}

// The outcomes of a futex wait that belong to waiting: it slept until the
// time ran out or a wake came (0, ETIMEDOUT), a signal interrupted it
// (EINTR), or the word was no longer 0 (EAGAIN).
bool IsWaitOutcome(long result, int error)
{
    return result == 0 || error == ETIMEDOUT || error == EINTR || error == EAGAIN;
}

}  // namespace

bool StopSignal::waitFor(std::chrono::nanoseconds pause)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + pause;
    while (!requested()) {
        if (futexRefused.load(std::memory_order_relaxed)) return waitWithLibrary(deadline);
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        timespec timeout{};
        timeout.tv_sec = static_cast<decltype(timeout.tv_sec)>(left.count() / 1000000000);
        timeout.tv_nsec = static_cast<decltype(timeout.tv_nsec)>(left.count() % 1000000000);
        // Returns at once when the word is no longer 0; woken early or by a
        // signal, the loop tests the request and waits for the rest.
        const long result = syscall(kFutexCall, FutexWord(word_), FUTEX_WAIT_PRIVATE, 0, &timeout, nullptr, 0);
        if (!IsWaitOutcome(result, errno)) futexRefused.store(true, std::memory_order_relaxed);
    }
    return true;
}

bool StopSignal::waitWithLibrary(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return requestMade_.wait_until(lock, deadline, [this] { return requested(); });
}

// Wakes a waiter in either form: the futex wake for a futex wait (a failing
// wake call harms nothing), the condition for the C library's wait; the
// word is set under the mutex so that no library waiter misses it.
void StopSignal::request()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        word_.store(1);
    }
    requestMade_.notify_all();
    syscall(kFutexCall, FutexWord(word_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
