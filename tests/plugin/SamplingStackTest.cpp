#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/SampledDevice.h"

namespace {

constexpr std::size_t kKiB = 1024;

std::size_t StackOfThisThread()
{
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

// The stack size of the thread that makes the device's first exchange.
std::size_t SamplingStackBytes()
{
    testsupport::SampledDevice d;
    auto bytes = std::make_shared<std::atomic<std::size_t>>(0);
    d.state->onCall("Send_Read_Property_Request_Address", [bytes](KtoVDevice&, const hostsim::Call&) {
        if (bytes->load() == 0) bytes->store(StackOfThisThread());
    });
    d.start();
    // The exchange's receive follows the hook of its send.
    d.journal().waitForCount("Receive", 1, testsupport::kPassWait);
    return bytes->load();
}

// What a std::thread gets: the process default.
std::size_t StdThreadStackBytes()
{
    std::size_t bytes = 0;
    std::thread([&] { bytes = StackOfThisThread(); }).join();
    return bytes;
}

}  // namespace

// 64-bit processors: the process default, as a std::thread has it; 32-bit
// processors: 1280 KiB, room for 1 MiB of host callbacks.
TEST(SamplingStack, HasTheDefaultOfItsProcessorAndAHostMayChooseItsSize)
{
    const bool wide = sizeof(void*) >= 8;
    const struct {
        const char* setting;  // KTO_SAMPLING_STACK_KIB, or null for none
        std::size_t kib;      // 0: the default
    } cases[] = {{nullptr, 0}, {"2048", 2048}, {"100", 100}, {"64", 64}, {"32", 0}, {"big", 0}, {"", 0}};
    for (const auto& c : cases) {
        if (c.setting)
            setenv("KTO_SAMPLING_STACK_KIB", c.setting, 1);
        else
            unsetenv("KTO_SAMPLING_STACK_KIB");
        const std::size_t bytes = SamplingStackBytes();
        const char* name = c.setting ? c.setting : "unset";
        if (c.kib == 0 && wide) {
            EXPECT_EQ(StdThreadStackBytes(), bytes) << name;
            continue;
        }
        // Never below the C library's minimum (128 KiB on arm64).
        const std::size_t expected = std::max((c.kib != 0 ? c.kib : 1280) * kKiB,
                                              static_cast<std::size_t>(sysconf(_SC_THREAD_STACK_MIN)));
        EXPECT_GE(bytes, expected) << name;
#ifndef __SANITIZE_THREAD__
        // The C library may hand out the cached stack of an ended thread of
        // up to four times the size asked for (the 8 MiB default is far
        // beyond); ThreadSanitizer enlarges small stacks by the size of its
        // thread-local data.
        EXPECT_LE(bytes, 4 * expected) << name;
#endif
    }
    unsetenv("KTO_SAMPLING_STACK_KIB");
}
