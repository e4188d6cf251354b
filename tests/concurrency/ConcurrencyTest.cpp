#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/SampledDevice.h"

using hostsim::ScriptStep;

namespace {

constexpr float kSampled = 7.5f;

// A restore record whose first 20 bytes all hold the value k.
std::vector<unsigned char> RestoreRecord(unsigned char k)
{
    return std::vector<unsigned char>(27, k);
}

}  // namespace

TEST(Concurrency, CacheRestoresDuringSamplingOnlyEverSendWholeRecords)
{
    testsupport::SampledDevice d;
    d.state->script().setFallback(ScriptStep::answer(kSampled, std::chrono::milliseconds(5)));
    d.start();

    std::atomic<bool> stop{false};
    std::vector<std::thread> restorers;
    for (unsigned char k = 1; k <= 3; ++k)
        restorers.emplace_back([&, k] {
            const auto record = RestoreRecord(k);
            while (!stop) {
                d.device->LoadFromCache(record.data(), 27);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    // Two passes: the first at once, the second 5 seconds later.
    const bool twoPasses = d.capture.waitForCount("hzqr_tvkprobe3::RefreshStatus", 2, testsupport::kNextPassWait);
    d.journal().waitFor(
        [](const std::vector<hostsim::Call>& calls) {
            std::size_t values = 0;
            for (const auto& call : calls) values += call.op == "Receive";
            return values >= 8;
        },
        testsupport::kPassWait);
    stop = true;
    for (auto& t : restorers) t.join();
    d.device.reset();
    ASSERT_TRUE(twoPasses);

    std::size_t sampledRounds = 0, restoredRounds = 0;
    std::vector<unsigned char> lastSent;
    for (const auto& call : d.journal().calls()) {
        if (call.op == "SendSP") {
            ASSERT_EQ(27u, call.bytes.size());
            lastSent = call.bytes;
            const auto values = testsupport::PointValues(call.bytes);
            if (values == std::vector<float>(4, kSampled)) {
                ++sampledRounds;
                continue;
            }
            const unsigned char k = call.bytes[0];
            EXPECT_TRUE(std::all_of(call.bytes.begin(), call.bytes.begin() + 20,
                                    [k](unsigned char b) { return b == k; }))
                << "torn record";
            ++restoredRounds;
        } else if (call.op == "SaveDeviceHistory") {
            EXPECT_EQ(lastSent, call.bytes) << "saved record differs from the one sent";
        }
    }
    EXPECT_EQ(2u, sampledRounds);
    EXPECT_GT(restoredRounds, 10u);
}
