#pragma once

#include <cstddef>
#include <functional>

#include <pthread.h>

// The thread that runs a device's sampling loop, with a bounded stack so
// that a 32-bit unit can run thousands of devices (the C library's default
// of 8 MiB per thread stops it near 500). The loop and the host calls made
// from it (exchanges, sending, history) run on this stack: 512 KiB leaves a
// wide margin over what they use. A host may choose another size with the
// environment variable KTO_SAMPLING_STACK_KIB (at least 64, and never below
// the C library's minimum), read when a thread starts.
class SamplingThread {
public:
    static constexpr std::size_t kDefaultStackKiB = 512;
    static constexpr std::size_t kMinimumStackKiB = 64;

    // Starts body on a new thread; throws std::system_error when the thread
    // cannot be created.
    explicit SamplingThread(std::function<void()> body);
    ~SamplingThread();
    SamplingThread(const SamplingThread&) = delete;
    SamplingThread& operator=(const SamplingThread&) = delete;

    // Waits for the body to return; from the thread itself, lets it go
    // instead, as it cannot wait for itself.
    void finish();

    // The stack size a new thread gets, in bytes.
    static std::size_t StackBytes();

private:
    static void* Run(void* self);

    std::function<void()> body_;
    pthread_t thread_;
    bool finished_ = false;
};
