#include <dirent.h>

#include <memory>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "host/KtoBacNetDevice.h"
#include "support/PluginLibrary.h"
#include "support/StdoutCapture.h"

namespace {

// Threads of this process. A first thread is started and joined beforehand
// so that run-time helpers started lazily (a sanitizer's) are counted too.
std::size_t ThreadCount()
{
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmedUp;
    std::size_t count = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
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
    EXPECT_EQ(1, first[0].use_count());
    EXPECT_NE(nullptr, dynamic_cast<KtoSocketDeviceProvider*>(first[0].get()));
}

TEST(Boundary, DevicesAreDistinctHostDevicesWithoutThreads)
{
    testsupport::PluginLibrary plugin;
    auto providers = plugin.providers();
    auto* provider = dynamic_cast<KtoSocketDeviceProvider*>(providers[0].get());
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
    device->InitSetting(testsupport::SettingsWithMode("0"));
    device->InitSetting(testsupport::SettingsWithMode("2"));
    EXPECT_EQ(before + 1, ThreadCount());
    device.reset();
    EXPECT_EQ(before, ThreadCount());
}

TEST(Boundary, DevicesOutliveTheirProvider)
{
    testsupport::PluginLibrary plugin;
    std::weak_ptr<Provider> watch;
    std::unique_ptr<KtoSocketDevice> device;
    {
        auto providers = plugin.providers();
        watch = providers[0];
        device.reset(dynamic_cast<KtoSocketDeviceProvider&>(*providers[0]).create());
    }
    EXPECT_TRUE(watch.expired());
    testsupport::StdoutCapture capture;
    unsigned char record[27] = {};
    EXPECT_EQ(1, device->LoadFromCache(record, 27));
    EXPECT_EQ("hzqr_tvkprobe3", device->DeviceType());
}
