/*
 * Checks what one sampling pass sends, prints and stores, for complete, failing and aborted
 * passes. Each test scripts the answers of the simulated exchanges, starts the device and waits
 * for a journal entry or an output line before it looks at results, because the pass runs on
 * another thread. To see values that a broken pass left behind, a test calls RoundDone itself and
 * reads the record which that round sends.
 */
#include <gtest/gtest.h>

#include "support/SampledDevice.h"

using hostsim::ScriptStep;
using testsupport::PointValues;
using testsupport::Requests;

namespace {

// The points in the order a pass requests them; the order also fixes each value's place in the
// record.
const std::vector<std::string> kAllPoints = {"3000367", "3000368", "3000369", "3000370"};

// Lines of the sampling thread: without the settings line of the host's thread.
std::vector<std::string> SamplingLines(const testsupport::StdoutCapture& capture)
{
    // The remaining lines keep their order, so callers can compare the whole sequence.
    std::vector<std::string> out;
    for (const auto& line : capture.lines())
        if (line.rfind("InitSetting ", 0) != 0) out.push_back(line);
    return out;
}

}  // namespace

TEST(Sampling, CompletePassReadsFourPointsAndRunsOneRound)
{
    testsupport::SampledDevice d;
    // The last two digits groups show the difference between text and record: 3.14159274 prints as
    // 3.14159 and 123456.7 as 123457, six significant digits, while the record below keeps the
    // full floats.
    d.state->script().push({ScriptStep::answer(21.5f), ScriptStep::answer(3.14159274f),
                            ScriptStep::answer(-0.25f), ScriptStep::answer(123456.7f)});
    d.start("127.0.0.1", testsupport::SettingsWithMode("0"), 4242);
    ASSERT_TRUE(d.journal().waitForCount("SaveDeviceHistory", 1, testsupport::kPassWait));

    EXPECT_EQ(kAllPoints, Requests(d.journal()));
    for (const auto& call : d.journal().calls()) {
        if (call.op == "Send_Read_Property_Request_Address") {
            // The second argument is compared with itself because it differs per call; the check
            // of Requests above covers it.
            EXPECT_EQ((std::vector<std::string>{"0", call.args[1], "85", "4294967295"}), call.args);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"hzqr_tvkprobe3::RefreshStatus",
                                        "127.0.0.1 get 0 3000367 value:21.5",
                                        "127.0.0.1 get 0 3000368 value:3.14159",
                                        "127.0.0.1 get 0 3000369 value:-0.25",
                                        "127.0.0.1 get 0 3000370 value:123457", "rvSize is 0"}),
              SamplingLines(d.capture));
    EXPECT_EQ(1u, d.capture.count("InitSetting 4242 b_mode_:0"));

    const auto record = d.sentRecord(0);
    ASSERT_EQ(27u, record.size());
    // Copied out with memcpy, since the bytes of the record need not be aligned for a 32-bit
    // integer.
    std::uint32_t dataId;
    std::memcpy(&dataId, record.data(), 4);
    EXPECT_EQ(4242u, dataId);
    EXPECT_EQ((std::vector<float>{21.5f, 3.14159274f, -0.25f, 123456.7f}), PointValues(record));
    EXPECT_EQ(1u, d.journal().count("SendSP"));
    // The last call of the round gets the same bytes as SendSP.
    EXPECT_EQ(d.journal().calls().back().bytes, record);
}

TEST(Sampling, FailedSendAtThirdPointEndsThePassAndKeepsEarlierValues)
{
    testsupport::SampledDevice d;
    d.state->script().push({ScriptStep::answer(1), ScriptStep::answer(2), ScriptStep::sendFails()});
    d.state->script().setFallback(ScriptStep::answer(9));
    // The failed pass makes three requests, so the fourth is the first of the next pass. Holding
    // it keeps that pass from overwriting the values before the test has read them; it has to be
    // set up before the start.
    testsupport::HeldRequest nextPass(*d.state, 4);
    d.start();
    ASSERT_TRUE(d.capture.waitForCount("send failed", 1, testsupport::kPassWait));
    EXPECT_EQ((std::vector<std::string>{"hzqr_tvkprobe3::RefreshStatus", "127.0.0.1 get 0 3000367 value:1",
                                        "127.0.0.1 get 0 3000368 value:2", "send failed"}),
              SamplingLines(d.capture));
    EXPECT_EQ(0u, d.journal().count("SendSP"));
    // The third send failed, so no receive followed it.
    EXPECT_EQ(2u, d.journal().count("Receive"));

    // The host's own round shows what the failed pass left in the record
    // (stored after its line, once the exchange lock is released).
    ASSERT_TRUE(d.journal().waitForCount("Send_Read_Property_Request_Address", 4, testsupport::kNextPassWait));
    d.device->RoundDone();
    // The third and fourth points were not read and still hold their initial zero.
    EXPECT_EQ((std::vector<float>{1, 2, 0, 0}), PointValues(d.sentRecord(0)));
    nextPass.release();

    // The next pass starts again at the first point.
    ASSERT_TRUE(d.journal().waitForCount("SendSP", 2, testsupport::kNextPassWait));
    // Three requests of the failed pass, then four of the complete one.
    const auto requests = Requests(d.journal());
    EXPECT_EQ((std::vector<std::string>{"3000367", "3000368", "3000369", "3000367", "3000368",
                                        "3000369", "3000370"}),
              requests);
    // Record 0 came from the test's own RoundDone; record 1 is the round of the next pass.
    EXPECT_EQ((std::vector<float>{9, 9, 9, 9}), PointValues(d.sentRecord(1)));
}

TEST(Sampling, AnExceptionFromTheThirdExchangeKeepsTheValuesReadBeforeIt)
{
    testsupport::SampledDevice d;
    d.state->script().push({ScriptStep::answer(1), ScriptStep::answer(2), ScriptStep::throwOnReceive()});
    d.start();
    ASSERT_TRUE(d.capture.waitForCount("hzqr_tvkprobe3 sample pass aborted: scripted receive exception", 1,
                                       testsupport::kPassWait));
    EXPECT_EQ(0u, d.journal().count("SendSP"));
    // The aborted pass ran no round, so this one sends the first record.
    d.device->RoundDone();
    EXPECT_EQ((std::vector<float>{1, 2, 0, 0}), PointValues(d.sentRecord(0)));
}

TEST(Sampling, FailedReceiveAtFirstPointChangesNoValue)
{
    testsupport::SampledDevice d;
    std::vector<unsigned char> cached(27, 0);
    const float restored[4] = {5, 6, 7, 8};
    // The four floats follow the 4-byte data ID, at offsets 4 to 19.
    std::memcpy(cached.data() + 4, restored, 16);
    ASSERT_EQ(1, d.device->LoadFromCache(cached.data(), 27));
    d.state->script().push(ScriptStep::receiveFails());
    d.start();
    ASSERT_TRUE(d.capture.waitForCount("receive failed", 1, testsupport::kPassWait));
    // LoadFromCache ran a round of its own before the start, which explains the leading line and
    // the single SendSP counted below.
    EXPECT_EQ((std::vector<std::string>{"rvSize is 0", "hzqr_tvkprobe3::RefreshStatus", "receive failed"}),
              SamplingLines(d.capture));
    EXPECT_EQ(1u, d.journal().count("SendSP"));

    d.device->RoundDone();
    // Record 0 belongs to LoadFromCache; record 1 shows the restored values unchanged after the
    // failed receive.
    EXPECT_EQ((std::vector<float>{5, 6, 7, 8}), PointValues(d.sentRecord(1)));
}

TEST(Sampling, EmptyAddressSendsNothingAndWritesOneLinePerPass)
{
    testsupport::SampledDevice d;
    d.start("");
    // Waiting for the second line shows that passes go on repeating without an address.
    ASSERT_TRUE(d.capture.waitForCount("hzqr_tvkprobe3::RefreshStatus", 2, testsupport::kNextPassWait));
    EXPECT_EQ(0u, d.journal().count("Send_Read_Property_Request_Address"));
    EXPECT_EQ(0u, d.journal().count("SendSP"));
    for (const auto& line : SamplingLines(d.capture)) EXPECT_EQ("hzqr_tvkprobe3::RefreshStatus", line);
}

TEST(Sampling, DataIdIsStoredEvenWhenTheSettingsFail)
{
    testsupport::SampledDevice d;
    d.state->script().setFallback(ScriptStep::answer(1));
    Json::Value bad(Json::objectValue);
    // An array in place of the mode makes the settings throw before the host's InitSetting is
    // journaled.
    bad["appSetting"]["b_mode"] = Json::Value(Json::arrayValue);
    EXPECT_THROW(d.start("127.0.0.1", bad, 99), std::exception);
    EXPECT_EQ(0u, d.journal().count("InitSetting"));
    // Sampling runs in spite of the exception, and its record carries the new data ID.
    ASSERT_TRUE(d.journal().waitForCount("SendSP", 1, testsupport::kPassWait));
    std::uint32_t dataId;
    std::memcpy(&dataId, d.sentRecord(0).data(), 4);
    EXPECT_EQ(99u, dataId);
}
