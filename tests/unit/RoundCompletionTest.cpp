/*
 * Drives RoundDone directly and checks the host calls it makes, their order and the state it
 * leaves. Prepare sets up one signal, one rule and one report setting, so that the mode alone
 * decides which of them is used. The journal holds the host calls together with the marks from
 * TestDevice's hooks, which makes the order of a whole round comparable as a list of texts. Other
 * tests follow the time stamp, the rule list, the alarm flag and the signals that a round passes
 * over.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestDevice.h"
#include "support/StdoutCapture.h"

namespace {

std::vector<std::string> Texts(const std::vector<hostsim::Call>& calls)
{
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.text());
    return out;
}

// One analog signal and one upper-limit rule, both with a current value, and
// a report setting that is due at once.
void Prepare(TestDevice& device, int mode)
{
    device.b_mode_ = mode;
    // The id reaches CheckThreshold changed: the characters at index 3 and 8 become 6 and 1, so
    // abcdefghij arrives as abc6efgh1j. CheckAOReport gets it unchanged.
    device.aiSignalMap_["t1"] = {"abcdefghij", "Temp"};
    // The fields are the signal id, the limit, the recovery value, a flag and the alarm level.
    device.upThresholdMap_["t1"] = std::make_tuple("S1001", 30.0f, 28.0f, false, 2);
    device.currentValues_["t1"] = 25.5;
    device.aoSettings_["abcdefghij"].periodEnabled = true;
}

}  // namespace

TEST(RoundCompletion, StepsInOrderForEachMode)
{
    // These steps open the round in all the modes tested, and the tail closes it. Only mode 1 and
    // mode 5 put calls in between; modes 3, 0 and 2 go straight from head to tail.
    const std::vector<std::string> head = {"SendSP 5156 27 0", "Reset", "RunCheckThreshold"};
    const std::vector<std::string> tail = {"DoBatchCheckThreshold 0", "SaveDeviceHistory 27"};
    struct Case {
        int mode;
        std::vector<std::string> middle;
    } cases[] = {
        {1, {"GenJsonData", "CheckThreshold abc6efgh1j Temp 25.5 1", "CheckAOReport abcdefghij 25.5"}},
        {5, {"GenJsonData", "CheckThresholdBool 2 t1 S1001 25.5  0 1"}},
        {3, {}},
        {0, {}},
        {2, {}},
    };
    for (const auto& c : cases) {
        TestDevice device;
        Prepare(device, c.mode);
        testsupport::StdoutCapture capture;
        device.RoundDone();

        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        // Comparing the full list catches an extra or misplaced call as well as a missing one.
        EXPECT_EQ(expected, Texts(device.journal().calls())) << "mode " << c.mode;
        EXPECT_EQ(std::vector<std::string>{"rvSize is 0"}, capture.lines());
        EXPECT_TRUE(device.dataReady_);
        EXPECT_EQ(1, device.roundState_);
    }
}

TEST(RoundCompletion, SendsAndSavesTheStampedRecord)
{
    TestDevice device;
    device.b_mode_ = 0;
    device.data_.data_id = 42;
    testsupport::StdoutCapture capture;
    device.RoundDone();
    const std::vector<unsigned char> record(device.bytes(), device.bytes() + 27);
    const auto calls = device.journal().calls();
    // In mode 0 the first call is SendSP and the last SaveDeviceHistory. Both must carry the same
    // 27 bytes, so the record may not change between sending and saving.
    EXPECT_EQ(record, calls.front().bytes);
    EXPECT_EQ(record, calls.back().bytes);
    const ttime stamp = get_ttime(device.collectTime_);
    // The stamp fills the last seven bytes, 20 to 26, and has to agree with the collectTime_ that
    // the round left behind.
    EXPECT_EQ(0, std::memcmp(&stamp, device.bytes() + 20, 7));
}

TEST(RoundCompletion, LogsTheRuleCountAndEmptiesTheRules)
{
    TestDevice device;
    device.b_mode_ = 0;
    device.ruleValues_.resize(3);
    testsupport::StdoutCapture capture;
    device.RoundDone();
    EXPECT_EQ(std::vector<std::string>{"rvSize is 3"}, capture.lines());
    EXPECT_EQ(1u, device.journal().count("DoBatchCheckThreshold"));
    // Index 3 follows SendSP, Reset and RunCheckThreshold. The count of 3 in the text shows that
    // the rules are emptied only after the batch check has received them.
    EXPECT_EQ("DoBatchCheckThreshold 3", device.journal().calls().at(3).text());
    EXPECT_TRUE(device.ruleValues_.empty());
}

TEST(RoundCompletion, AlarmFlagComesFromThisRoundOnly)
{
    struct Case {
        bool before;
        bool batch;
        const char* raisedBy;  // host call that raises the flag during the round
        bool after;
    } cases[] = {
        {true, false, nullptr, false},
        {false, true, nullptr, true},
        {false, false, "CheckThresholdBool", true},
        {true, false, "Reset", false},  // raised before the round clears it
    };
    // The flag is cleared after Reset and before the threshold checks. In the last row Reset
    // raises it and it still ends false, while in the third row CheckThresholdBool raises it and
    // it stays true, although the batch check returns false.
    for (const auto& c : cases) {
        TestDevice device;
        // Mode 5 is needed because it is the mode whose round calls CheckThresholdBool, which the
        // third row hooks.
        Prepare(device, 5);
        device.alarmFlag_ = c.before;
        hostsim::Results results;
        results.doBatchCheckThreshold = c.batch;
        device.state()->setResults(results);
        if (c.raisedBy)
            device.state()->onCall(c.raisedBy,
                                   [](KtoVDevice& d, const hostsim::Call&) { d.alarmFlag_ = true; });
        testsupport::StdoutCapture capture;
        device.RoundDone();
        EXPECT_EQ(c.after, device.alarmFlag_)
            << c.before << c.batch << (c.raisedBy ? c.raisedBy : "-");
    }
}

TEST(RoundCompletion, AnalogSignalsWithoutAUsableValueOrIdAreSkipped)
{
    struct Case {
        const char* name;
        Json::Value value;
        std::vector<std::string> calls;
    } cases[] = {
        {"null", Json::Value(), {}},
        {"string", Json::Value("35"), {}},
        {"array", Json::Value(Json::arrayValue), {}},
        {"object", Json::Value(Json::objectValue), {}},
        {"true", Json::Value(true), {"CheckThreshold abc6efgh1 B 1 1"}},
        {"false", Json::Value(false), {"CheckThreshold abc6efgh1 B 0 1"}},
        {"int", Json::Value(7), {"CheckThreshold abc6efgh1 B 7 1"}},
    };
    for (const auto& c : cases) {
        TestDevice device;
        // Nine characters are just enough for an id, since index 8 is the last one replaced:
        // abcdefghi becomes abc6efgh1.
        device.aiSignalMap_["a"] = {"abcdefghi", "B"};
        // With eight characters there is no index 8, so this signal is passed over although it has
        // a value.
        device.aiSignalMap_["b"] = {"abcdefgh", "short"};
        device.aiSignalMap_["c"] = {"klmnopqrst", "C"};
        device.currentValues_["a"] = c.value;
        device.currentValues_["b"] = 1.0;
        // The third signal is valid in each case and comes last in key order, so its call proves
        // that a skipped signal does not end the loop.
        device.currentValues_["c"] = 2.0;
        testsupport::StdoutCapture capture;
        device.RoundDone();

        // Only CheckThreshold calls are kept, which leaves the list free of the steps that do not
        // depend on the value.
        std::vector<std::string> evaluated;
        for (const auto& call : device.journal().calls())
            if (call.op == "CheckThreshold") evaluated.push_back(call.text());
        auto expected = c.calls;
        expected.push_back("CheckThreshold klm6opqr1t C 2 1");
        EXPECT_EQ(expected, evaluated) << c.name;
    }
}

TEST(RoundCompletion, MissingCurrentValueMakesNoHostCall)
{
    TestDevice device;
    device.aiSignalMap_["missing"] = {"abcdefghij", "X"};
    // The report is enabled, so the absent current value is what keeps CheckAOReport from being
    // called.
    device.aoSettings_["abcdefghij"].periodEnabled = true;
    testsupport::StdoutCapture capture;
    device.RoundDone();
    EXPECT_EQ(0u, device.journal().count("CheckThreshold"));
    EXPECT_EQ(0u, device.journal().count("CheckAOReport"));
    // A time still at zero shows that the skipped report was not recorded as made.
    EXPECT_EQ(0u, device.aoSettings_.at("abcdefghij").lastReportTime);
}
