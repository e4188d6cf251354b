/*
 * Runs a sampled device against a scripted peer while other threads restore cached records or
 * apply settings, then judges the outcome from the journal of host calls and the captured output
 * lines. The script fixes what each exchange answers and how long it takes, and has to be in place
 * before the device starts. Where a test has threads of its own, they are stopped and joined
 * before the device is destroyed, because they call into it. Only then are the journal and the
 * lines examined.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "support/JsonText.h"
#include "support/SampledDevice.h"
#include "support/TempWorkDir.h"

using hostsim::ScriptStep;

namespace {

// The four bytes of 7.5f are not all equal, so a sampled value cannot be mistaken for a restored
// one, whose bytes are.
constexpr float kSampled = 7.5f;

// A restore record whose first 20 bytes all hold the value k.
std::vector<unsigned char> RestoreRecord(unsigned char k)
{
    return std::vector<unsigned char>(27, k);
}

// Runs call on this thread and returns how long it took.
template <typename Call>
std::chrono::milliseconds Timed(Call call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace

TEST(Concurrency, CacheRestoresDuringSamplingOnlyEverSendWholeRecords)
{
    testsupport::SampledDevice d;
    // Each exchange takes 5 ms, so restorers that pause for 1 ms get to run in the middle of a
    // pass.
    d.state->script().setFallback(ScriptStep::answer(kSampled, std::chrono::milliseconds(5)));
    d.start();

    std::atomic<bool> stop{false};
    std::vector<std::thread> restorers;
    for (unsigned char k = 1; k <= 3; ++k)
        restorers.emplace_back([&, k] {
            // k is captured by value because the loop goes on changing it while the thread runs.
            const auto record = RestoreRecord(k);
            while (!stop) {
                d.device->LoadFromCache(record.data(), 27);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    // Two passes: the first at once, the second 5 seconds later.
    const bool twoPasses = d.capture.waitForCount("hzqr_tvkprobe3::RefreshStatus", 2, testsupport::kNextPassWait);
    // Eight Receive calls are two passes of four points. The result is not checked here: a missing
    // pass shows up in the sampledRounds count below.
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
    // Asserted only after the joins: an early return with a joinable std::thread would terminate
    // the process.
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
            // The first byte tells which restorer the record came from, and the next 19 must agree
            // with it. A record mixed from two restorers, or from a restore and sampled values,
            // fails here.
            const unsigned char k = call.bytes[0];
            EXPECT_TRUE(std::all_of(call.bytes.begin(), call.bytes.begin() + 20,
                                    [k](unsigned char b) { return b == k; }))
                << "torn record";
            ++restoredRounds;
        } else if (call.op == "SaveDeviceHistory") {
            // A save must hold the bytes of the latest send, so no other round may send between
            // the two.
            EXPECT_EQ(lastSent, call.bytes) << "saved record differs from the one sent";
        }
    }
    // Exactly one fully sampled record per pass is expected, however many restores ran meanwhile;
    // the next check shows that the restores really did interleave.
    EXPECT_EQ(2u, sampledRounds);
    EXPECT_GT(restoredRounds, 10u);
}

TEST(Concurrency, SettingsAppliedWhileRoundsRunAreNeverReadHalfWrittenAndLinesStayWhole)
{
    testsupport::TempWorkDir work;
    work.write("ini/hzqr_tvkprobe3.ini", FileText(EXAMPLES_DIR "/ini/hzqr_tvkprobe3.ini"));
    const Json::Value settings[] = {
        JsonFile(EXAMPLES_DIR "/settings-mode1.json"),
        JsonFile(EXAMPLES_DIR "/settings-mode3.json"),
        JsonFile(EXAMPLES_DIR "/settings-mode5.json"),
    };
    testsupport::SampledDevice d;
    d.state->script().setFallback(ScriptStep::answer(1, std::chrono::milliseconds(2)));
    d.start("127.0.0.1", settings[2]);

    std::atomic<bool> stop{false};
    std::thread restorer([&] {
        const std::vector<unsigned char> record(27, 0);
        while (!stop) d.device->LoadFromCache(record.data(), 27);
    });
    std::thread configurer([&] {
        // Cycles through modes 1, 3 and 5 without a pause, so settings keep changing under the
        // running rounds.
        for (std::size_t i = 0; !stop; ++i) d.device->InitSetting(settings[i % 3]);
    });
    // The first pass runs while both threads hammer the device.
    const bool passDone = d.capture.waitForCount("127.0.0.1 get 0 3000370 value:1", 1, testsupport::kPassWait);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    restorer.join();
    configurer.join();
    d.device.reset();
    ASSERT_TRUE(passDone);

    // regex_match has to cover the whole line, so output of two threads run together, such as
    // "here 1rvSize is 0", matches no alternative. Values can only be 1, which is what the script
    // answers, and modes only those of the three settings files.
    const std::regex whole(
        "hzqr_tvkprobe3::RefreshStatus|127\\.0\\.0\\.1 get 0 30003(67|68|69|70) value:1|rvSize is 0|"
        "InitSetting 17 b_mode_:[135]|parse ini/yaml filename:\\./ini/hzqr_tvkprobe3\\.ini|"
        "alarmSignalIdMap_ \\w+ : \\d+|AI 17|first:\\w+ second:\\d+ name:[A-Za-z0-9 ]+|"
        "here (1|2|\\d{9})|17 (NMAlarmID|SignalNumber) is missing|pelno:\\d{9}:[A-Z0-9;]*; level:0 value:0");
    const auto lines = d.capture.lines();
    // Keeps the loop below from passing on little or no output.
    EXPECT_GT(lines.size(), 100u);
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(Concurrency, HostCallsDuringAPassDoNotWaitForAPeerThatIsSilent)
{
    testsupport::SampledDevice d;
    auto silent = ScriptStep::receiveFails();
    silent.delay = std::chrono::milliseconds(3000);
    d.state->script().push({ScriptStep::answer(1), ScriptStep::answer(2), silent});
    // The first pass ends at its third exchange, so request 4 is the first one of the next pass.
    testsupport::HeldRequest nextPass(*d.state, 4);
    d.start();
    // The third exchange has begun: the pass now waits on the silent peer.
    ASSERT_TRUE(d.journal().waitForCount("Receive", 3, testsupport::kPassWait));

    std::vector<unsigned char> cached(27, 0);
    const float restored[4] = {5, 6, 7, 8};
    // The four values lie at bytes 4 to 19 of the record.
    std::memcpy(cached.data() + 4, restored, sizeof restored);
    const auto settingsWait = Timed([&] { d.device->InitSetting(testsupport::SettingsWithMode("0")); });
    const auto restoreWait = Timed([&] { EXPECT_EQ(1, d.device->LoadFromCache(cached.data(), 27)); });
    std::cerr << "host calls during a pass: LoadFromCache " << restoreWait.count() << " ms, InitSetting "
              << settingsWait.count() << " ms\n";
    // A call that waited for the exchange would take about 3 s; the bound
    // leaves room for emulated and sanitized runs on a busy machine.
    const auto noWait = std::chrono::milliseconds(500);
    EXPECT_LT(restoreWait, noWait);
    EXPECT_LT(settingsWait, noWait);
    // The pass has already read 1 and 2, but the restored record goes out without them: values
    // read are not stored while the pass is still waiting.
    EXPECT_EQ((std::vector<float>{5, 6, 7, 8}), testsupport::PointValues(d.sentRecord(0)));

    // The failed pass leaves the two values it read; the others stay as
    // restored. They are stored once the pass has released the exchange
    // lock, before the next pass begins.
    ASSERT_TRUE(d.capture.waitForCount("receive failed", 1, testsupport::kNextPassWait));
    ASSERT_TRUE(d.journal().waitForCount("Send_Read_Property_Request_Address", 4, testsupport::kNextPassWait));
    d.device->RoundDone();
    // 1 and 2 replace the restored 5 and 6; the third point failed and the fourth was not reached,
    // so 7 and 8 stay.
    EXPECT_EQ((std::vector<float>{1, 2, 7, 8}), testsupport::PointValues(d.sentRecord(1)));
}
