#pragma once

#include <cstddef>
#include <functional>

#include <pthread.h>

// The thread that runs a device's sampling loop. Host callbacks (exchanges,
// sending, history) run on it, so its stack is the host's as much as ours:
// - on 64-bit processors it is the process default, the stack a std::thread
//   gets (8 MiB with the usual limit), leaving address space no concern;
// - on 32-bit processors the address space is what limits devices (the
//   8 MiB default stops a process near 500), so the stack is 1280 KiB: 1 MiB
//   for host callbacks on top of 256 KiB for the plug-in's own frames (about
//   8 KiB at their deepest there, docs/host.md) and what the C library keeps
//   at the top of the stack. 2000 devices still fit.
// A host may choose another size with the environment variable
// KTO_SAMPLING_STACK_KIB (at least 64, and never below the C library's
// minimum), read when a thread starts.
class SamplingThread {
public:
    // 0: the process default.
    static constexpr std::size_t kDefaultStackKiB = sizeof(void*) >= 8 ? 0 : 1280;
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

    // The stack size a new thread is given, in bytes; 0 where it gets the
    // process default.
    static std::size_t StackBytes();

private:
    static void* Run(void* self);

    std::function<void()> body_;
    pthread_t thread_;
    bool finished_ = false;
};
