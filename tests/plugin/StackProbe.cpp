#include "StackProbe.h"

#include <pthread.h>

namespace testsupport {

namespace {

constexpr unsigned char kPattern = 0xA5;
// Left alone below the painting frame: what the painting itself uses.
constexpr std::size_t kPainterRoom = 2 * 1024;
// Left alone at the bottom: the C library may keep data there.
constexpr std::size_t kBottomRoom = 256;

void StackOfThisThread(unsigned char*& low, unsigned char*& top)
{
    pthread_attr_t attributes;
    void* address = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &address, &size);
        pthread_attr_destroy(&attributes);
    }
    low = static_cast<unsigned char*>(address);
    top = low + size;
}

}  // namespace

// The painted bytes are no object of the program: the sanitizers must not
// look at these accesses.
__attribute__((no_sanitize("address", "thread"), noinline)) void StackProbe::paint()
{
    StackOfThisThread(low_, top_);
    paintedEnd_ = static_cast<unsigned char*>(__builtin_frame_address(0)) - kPainterRoom;
    for (volatile unsigned char* p = low_ + kBottomRoom; p < paintedEnd_; ++p) *p = kPattern;
}

__attribute__((no_sanitize("address", "thread"), noinline)) std::size_t StackProbe::deepestBytes() const
{
    const volatile unsigned char* p = low_ + kBottomRoom;
    while (p < paintedEnd_ && *p == kPattern) ++p;
    return static_cast<std::size_t>(top_ - p);
}

__attribute__((noinline)) std::size_t StackProbe::depthHere()
{
    unsigned char* low = nullptr;
    unsigned char* top = nullptr;
    StackOfThisThread(low, top);
    return static_cast<std::size_t>(top - static_cast<unsigned char*>(__builtin_frame_address(0)));
}

}  // namespace testsupport
