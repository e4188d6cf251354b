#pragma once

#include <cstddef>

namespace testsupport {

// Finds how deep a thread's stack has been used: called on that thread,
// paint() fills the unused part below the caller with a pattern; later,
// while the thread waits (from any thread), deepestBytes() finds the lowest
// byte that no longer holds the pattern and gives its distance from the top
// of the thread's stack (its thread-local data included, as it counts
// against the stack's size).
class StackProbe {
public:
    void paint();
    std::size_t deepestBytes() const;
    // Distance from the top of the calling thread's stack to the caller's frame.
    static std::size_t depthHere();
    std::size_t stackBytes() const { return static_cast<std::size_t>(top_ - low_); }

private:
    unsigned char* low_ = nullptr;
    unsigned char* top_ = nullptr;
    unsigned char* paintedEnd_ = nullptr;
};

}  // namespace testsupport
