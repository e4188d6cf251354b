/*
 * Checks what a host sees of the loaded plug-in: the providers it hands out, the devices they
 * create, the threads those start and which object may outlive which. The thread tests compare
 * counts of /proc/self/task, so they need Linux and a process where nothing else starts or ends
 * threads meanwhile. The count to compare with is taken before the step under test.
 */
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/KtoBacNetDevice.h"
#include "support/PluginLibrary.h"
#include "support/StdoutCapture.h"

namespace {

// A joined thread stays listed in /proc/self/task until it is reaped, which
// under qemu-user comes well after the join has returned.
constexpr auto kReapTimeout = std::chrono::seconds(2);

std::size_t ListedThreads()
{
    // The directory has one entry per thread, named by its id, besides the dot entries that are
    // passed over.
    std::size_t count = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count;
}

// Threads of this process. A first thread is started and joined (and waited
// for until reaped) beforehand so that run-time helpers started lazily (a
// sanitizer's) are counted too.
std::size_t ThreadCount()
{
    // The initializer of a static local runs once, on the first call. The thread reports its own
    // kernel id because std::thread does not offer it, and join makes the value visible here. The
    // deadline keeps an entry that lingers from hanging the test.
    static const bool warmedUp = [] {
        long tid = 0;
        std::thread([&tid] { tid = syscall(SYS_gettid); }).join();
        const std::string entry = "/proc/self/task/" + std::to_string(tid);
        const auto deadline = std::chrono::steady_clock::now() + kReapTimeout;
        while (access(entry.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }();
    (void)warmedUp;
    return ListedThreads();
}

// Threads of this process right after joining some: waits for the count to
// come down to expected and returns the count then.
std::size_t ThreadCountAfterJoin(std::size_t expected)
{
    // On a timeout the last count is returned, so the caller's comparison fails and shows it. A
    // count below expected returns at once and fails there too.
    const auto deadline = std::chrono::steady_clock::now() + kReapTimeout;
    std::size_t count = ThreadCount();
    while (count > expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = ThreadCount();
    }
    return count;
}

}  // namespace

TEST(Boundary, EachCallHandsOutOneNewProvider)
{
    testsupport::PluginLibrary plugin;
    auto first = plugin.providers();
    auto second = plugin.providers();
    ASSERT_EQ(1u, first.size());
    ASSERT_EQ(1u, second.size());
    ASSERT_NE(nullptr, first[0]);
    EXPECT_NE(first[0].get(), second[0].get());
    // The caller holds the only share. DevicesOutliveTheirProvider relies on this when it expects
    // the provider to be gone.
    EXPECT_EQ(1, first[0].use_count());
    EXPECT_NE(nullptr, dynamic_cast<KtoSocketDeviceProvider*>(first[0].get()));
}

TEST(Boundary, DevicesAreDistinctHostDevicesWithoutThreads)
{
    testsupport::PluginLibrary plugin;
    auto providers = plugin.providers();
    auto* provider = dynamic_cast<KtoSocketDeviceProvider*>(providers[0].get());
    // Taken before create, so a thread started by constructing either device would show in the
    // comparison.
    const std::size_t threadsBefore = ThreadCount();
    std::unique_ptr<KtoSocketDevice> a(provider->create());
    std::unique_ptr<KtoSocketDevice> b(provider->create());
    EXPECT_EQ(threadsBefore, ThreadCount());
    EXPECT_NE(a.get(), b.get());

    VDeviceInterface* root = a.get();
    EXPECT_EQ("hzqr_tvkprobe3", root->DeviceType());
    EXPECT_NE(nullptr, dynamic_cast<KtoVDevice*>(root));
    EXPECT_NE(nullptr, dynamic_cast<KtoSocketDevice*>(root));
    auto* bacnet = dynamic_cast<KtoBacNetDevice*>(root);
    ASSERT_NE(nullptr, bacnet);
    EXPECT_TRUE(bacnet->socketOption_);
    EXPECT_EQ(0, a->RefreshStatus());
    unsigned char bytes[4] = {};
    EXPECT_EQ(0, a->process_data(3, bytes, 4));
}

TEST(Boundary, InitSettingStartsOneSamplingThreadPerDevice)
{
    testsupport::PluginLibrary plugin;
    testsupport::StdoutCapture capture;
    auto device = plugin.create();
    const std::size_t before = ThreadCount();
    testsupport::InitDevice(*device, 17, "", testsupport::SettingsWithMode("0"));
    EXPECT_EQ(before + 1, ThreadCount());
    // Further settings, with the same mode or another, must leave the one sampling thread and not
    // add a second.
    device->InitSetting(testsupport::SettingsWithMode("0"));
    device->InitSetting(testsupport::SettingsWithMode("2"));
    EXPECT_EQ(before + 1, ThreadCount());
    device.reset();
    EXPECT_EQ(before, ThreadCountAfterJoin(before));
}

TEST(Boundary, DevicesOutliveTheirProvider)
{
    testsupport::PluginLibrary plugin;
    std::weak_ptr<Provider> watch;
    // Declared after plugin and therefore destroyed before it, so the device's destructor runs
    // while the library object still exists.
    std::unique_ptr<KtoSocketDevice> device;
    {
        auto providers = plugin.providers();
        watch = providers[0];
        device.reset(dynamic_cast<KtoSocketDeviceProvider&>(*providers[0]).create());
    }
    // The vector held the last share and left scope with it. The calls below then show that the
    // device does not lean on its provider.
    EXPECT_TRUE(watch.expired());
    testsupport::StdoutCapture capture;
    unsigned char record[27] = {};
    EXPECT_EQ(1, device->LoadFromCache(record, 27));
    EXPECT_EQ("hzqr_tvkprobe3", device->DeviceType());
}
