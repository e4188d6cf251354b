#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/SampledDevice.h"

namespace {

constexpr std::size_t kKiB = 1024;

// The stack size of the thread that makes the device's first exchange.
std::size_t SamplingStackBytes()
{
    testsupport::SampledDevice d;
    auto bytes = std::make_shared<std::atomic<std::size_t>>(0);
    d.state->onCall("Send_Read_Property_Request_Address", [bytes](KtoVDevice&, const hostsim::Call&) {
        pthread_attr_t attributes;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &size);
            pthread_attr_destroy(&attributes);
        }
        if (bytes->load() == 0) bytes->store(size);
    });
    d.start();
    // The exchange's receive follows the hook of its send.
    d.journal().waitForCount("Receive", 1, testsupport::kPassWait);
    return bytes->load();
}

}  // namespace

TEST(SamplingStack, IsBoundedAndAHostMayChooseItsSize)
{
    const struct {
        const char* setting;  // KTO_SAMPLING_STACK_KIB, or null for none
        std::size_t kib;
    } cases[] = {{nullptr, 512}, {"2048", 2048}, {"100", 100}, {"64", 64}, {"32", 512}, {"big", 512}, {"", 512}};
    for (const auto& c : cases) {
        if (c.setting)
            setenv("KTO_SAMPLING_STACK_KIB", c.setting, 1);
        else
            unsetenv("KTO_SAMPLING_STACK_KIB");
        const std::size_t bytes = SamplingStackBytes();
        // Never below the C library's minimum (128 KiB on arm64).
        const std::size_t expected =
            std::max(c.kib * kKiB, static_cast<std::size_t>(sysconf(_SC_THREAD_STACK_MIN)));
        EXPECT_GE(bytes, expected) << (c.setting ? c.setting : "unset");
#ifndef __SANITIZE_THREAD__
        // The C library may hand out the cached stack of an ended thread of
        // up to four times the size asked for (the 8 MiB default is far
        // beyond); ThreadSanitizer enlarges small stacks by the size of its
        // thread-local data.
        EXPECT_LE(bytes, 4 * expected) << (c.setting ? c.setting : "unset");
#endif
    }
    unsetenv("KTO_SAMPLING_STACK_KIB");
}
