#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace bacnet {

// A thread with a stack of a chosen size instead of the process default
// (8 MiB of address space on most systems), joined on destruction. The
// size is raised to the system's minimum where that is larger.
class StackThread {
public:
    StackThread() = default;
    // Throws std::system_error when the thread cannot be created.
    StackThread(std::size_t stackBytes, std::function<void()> body);
    ~StackThread();
    StackThread(StackThread&& other) noexcept;
    StackThread& operator=(StackThread&& other) noexcept;
    StackThread(const StackThread&) = delete;
    StackThread& operator=(const StackThread&) = delete;

    bool joinable() const { return running_; }
    void join();

private:
    pthread_t thread_{};
    bool running_ = false;
};

}  // namespace bacnet
