/*
 * Checks how the sampling thread ends and how it survives exceptions and reentry. The tests hook
 * or script the simulated host, wait until its journal or the captured output shows the wanted
 * moment, then destroy the device or let the next pass run. Tests of destruction look again after
 * a delay, so that a thread still running would show itself.
 */
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/SampledDevice.h"

using hostsim::ScriptStep;

namespace {

// Destroys the device on another thread; true when that finished in time.
bool DestroyedWithin(std::unique_ptr<KtoSocketDevice>& device, std::chrono::milliseconds bound)
{
    auto done = std::async(std::launch::async, [&] { device.reset(); });
    const bool inTime = done.wait_for(bound) == std::future_status::ready;
    // The task uses the caller's device by reference, so it has to end before this returns, also
    // when the bound was missed.
    done.wait();
    return inTime;
}

}  // namespace

TEST(Lifecycle, DestroyDuringTheWaitReturnsBeforeTheNextPass)
{
    testsupport::SampledDevice d;
    d.start("");
    ASSERT_TRUE(d.capture.waitForCount("hzqr_tvkprobe3::RefreshStatus", 1, testsupport::kPassWait));
    EXPECT_TRUE(DestroyedWithin(d.device, std::chrono::milliseconds(2000)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(1u, d.capture.count("hzqr_tvkprobe3::RefreshStatus"));
}

TEST(Lifecycle, DestroyDuringAPassEndsItAfterTheCurrentExchange)
{
    testsupport::SampledDevice d;
    // A full pass would take 4 x 300 ms = 1200 ms, which also fits the 2000 ms bound; the receive
    // count below 4 is what proves that the pass was cut short.
    d.state->script().setFallback(ScriptStep::answer(1, std::chrono::milliseconds(300)));
    d.start();
    ASSERT_TRUE(d.journal().waitForCount("Receive", 1, testsupport::kPassWait));
    EXPECT_TRUE(DestroyedWithin(d.device, std::chrono::milliseconds(2000)));
    const auto calls = d.journal().calls().size();
    // Longer than one 300 ms exchange, so a surviving thread would add to the journal.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(calls, d.journal().calls().size());
    EXPECT_EQ(0u, d.journal().count("SendSP"));
    EXPECT_LT(d.journal().count("Receive"), 4u);
}

TEST(Lifecycle, ExceptionFromABacnetCallIsReportedAndSamplingGoesOn)
{
    testsupport::SampledDevice d;
    d.state->script().push(ScriptStep::throwOnReceive());
    d.state->script().setFallback(ScriptStep::answer(4));
    d.start();
    ASSERT_TRUE(d.capture.waitForCount(
        "hzqr_tvkprobe3 sample pass aborted: scripted receive exception", 1, testsupport::kPassWait));
    // The exchange lock was released: the next pass completes a round.
    ASSERT_TRUE(d.journal().waitForCount("SendSP", 1, testsupport::kNextPassWait));
    EXPECT_EQ((std::vector<float>{4, 4, 4, 4}), testsupport::PointValues(d.sentRecord(0)));
}

TEST(Lifecycle, ExceptionFromAHostCallInTheRoundIsReportedAndSamplingGoesOn)
{
    testsupport::SampledDevice d;
    d.state->script().setFallback(ScriptStep::answer(2));
    auto thrown = std::make_shared<std::atomic<bool>>(false);
    d.state->onCall("SendSP", [thrown](KtoVDevice&, const hostsim::Call&) {
        // exchange returns false just once, so the first round throws and later ones pass.
        if (!thrown->exchange(true)) throw std::runtime_error("history store offline");
    });
    d.start();
    ASSERT_TRUE(d.capture.waitForCount("hzqr_tvkprobe3 sample pass aborted: history store offline", 1,
                                       testsupport::kPassWait));
    ASSERT_TRUE(d.journal().waitForCount("SaveDeviceHistory", 1, testsupport::kNextPassWait));
    // One call that threw and one from the round that reached SaveDeviceHistory.
    EXPECT_EQ(2u, d.journal().count("SendSP"));
}

TEST(Lifecycle, HostCallbackMayReenterTheDevice)
{
    testsupport::SampledDevice d;
    d.state->script().setFallback(ScriptStep::answer(3));
    auto reentered = std::make_shared<std::atomic<int>>(0);
    d.state->onCall("SaveDeviceHistory", [reentered](KtoVDevice& device, const hostsim::Call& call) {
        // LoadFromCache runs a round inside this callback and so calls it again; the counter stops
        // the recursion after one level. The outer and the nested round give the two SendSP calls
        // expected below.
        if (reentered->fetch_add(1) == 0) device.LoadFromCache(call.bytes.data(), 27);
    });
    d.start();
    ASSERT_TRUE(d.journal().waitForCount("SaveDeviceHistory", 2, testsupport::kPassWait));
    EXPECT_EQ(2u, d.journal().count("SendSP"));
}
