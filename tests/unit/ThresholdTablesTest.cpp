/*
 * Passes JSON settings to InitSetting and checks the four threshold tables it builds. Each member
 * of the setting names a signal and an ID and may carry up to four limits, each made of a value, a
 * recover value and a level. A complete limit becomes one entry in its own table, keyed by the
 * signal name, with a suffix from 001 to 004 added to the ID. ThresholdRun keeps its device
 * between calls of apply, so a second call shows how a rebuild treats what was there.
 */
#include <string>

#include <gtest/gtest.h>

#include "support/JsonText.h"
#include "TestDevice.h"
#include "support/StdoutCapture.h"

namespace {

using Rule = std::tuple<std::string, float, float, bool, int>;

// Applies mode-5 settings whose "thresholdSetting" is the given JSON text.
struct ThresholdRun {
    TestDevice device;
    // Built after the device and destroyed before it, so output from the device's constructor is
    // not part of the captured lines, which are compared as a whole.
    testsupport::StdoutCapture capture;

    // The text is pasted in unquoted, so it must be a complete JSON value itself; an array, a
    // quoted text or null will do as well as an object.
    void apply(const std::string& thresholdSetting)
    {
        device.InitSetting(JsonText(R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": )" +
                                    thresholdSetting + "}"));
    }
    // Sums all four tables, so that a test also notices an entry that landed in the wrong one.
    std::size_t total() const
    {
        return device.upThresholdMap_.size() + device.up2ThresholdMap_.size() +
               device.lowThresholdMap_.size() + device.low2ThresholdMap_.size();
    }
};

const char* const kExample =
    R"({"m1": {"ID": "S1", "SignalName": "t1", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}})";

}  // namespace

TEST(ThresholdTables, ExampleMemberFillsOnlyTheFirstUpperTable)
{
    ThresholdRun r;
    r.apply(kExample);
    ASSERT_EQ(1u, r.device.upThresholdMap_.size());
    // The ID S1 takes the suffix 001 of the first upper limit, the quoted numbers become floats,
    // and the flag starts as false.
    EXPECT_EQ(Rule("S1001", 30.0f, 28.0f, false, 2), r.device.upThresholdMap_.at("t1"));
    EXPECT_EQ(1u, r.total());
    EXPECT_EQ(std::vector<std::string>{"InitSetting 17 b_mode_:5"}, r.capture.lines());
    EXPECT_EQ(1u, r.device.journal().count("InitSetting"));
}

TEST(ThresholdTables, AllFourLimitKindsWithTheirSuffixes)
{
    ThresholdRun r;
    // The numbers 1 to 12 are all different, so two swapped fields would show. The upper limit 1
    // recovers at 2, which is on the wrong side for an upper limit, yet the entry is made: the
    // order of the two is not checked on reading.
    r.apply(R"({"m": {"ID": "P", "SignalName": "s",
        "UpValue": "1", "UpReconverValue": "2", "UpAlarmLevel": "3",
        "Up2Value": "4", "Up2ReconverValue": "5", "Up2AlarmLevel": "6",
        "LowValue": "7", "LowReconverValue": "8", "LowAlarmLevel": "9",
        "Low2Value": "10", "Low2ReconverValue": "11", "Low2AlarmLevel": "12"}})");
    EXPECT_EQ(Rule("P001", 1, 2, false, 3), r.device.upThresholdMap_.at("s"));
    EXPECT_EQ(Rule("P002", 4, 5, false, 6), r.device.up2ThresholdMap_.at("s"));
    EXPECT_EQ(Rule("P003", 7, 8, false, 9), r.device.lowThresholdMap_.at("s"));
    EXPECT_EQ(Rule("P004", 10, 11, false, 12), r.device.low2ThresholdMap_.at("s"));
}

TEST(ThresholdTables, MembersAndLimitsThatArePassedOver)
{
    // The cases go from the inside out: first a limit with an empty, null or absent part, then an
    // ID or signal name that is absent, empty or of the wrong type, then members that are no
    // objects, and last a setting that is no object itself.
    const char* cases[] = {
        R"({"m": {"ID": "S1", "SignalName": "t1", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": ""}})",
        R"({"m": {"ID": "S1", "SignalName": "t1", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": null}})",
        R"({"m": {"ID": "S1", "SignalName": "t1", "UpValue": "30", "UpAlarmLevel": "2"}})",
        R"({"m": {"SignalName": "t1", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}})",
        R"({"m": {"ID": "", "SignalName": "t1", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}})",
        R"({"m": {"ID": "S1", "SignalName": "", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}})",
        R"({"m": {"ID": "S1", "SignalName": null, "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}})",
        R"({"m": {"ID": ["S1"], "SignalName": "t1", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}})",
        R"({"m": {"ID": "S1", "SignalName": {"a": 1}, "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}})",
        R"({"m": {"ID": "S1", "SignalName": "t1", "UpValue": [30], "UpReconverValue": "28", "UpAlarmLevel": "2"}})",
        R"({"m": "not an object", "n": [1, 2], "o": 5})",
        R"([{"ID": "S1", "SignalName": "t1", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}])",
        R"("text")",
        R"(null)",
    };
    for (const char* c : cases) {
        ThresholdRun r;
        // This entry must vanish too: the tables are emptied even when the new setting yields
        // nothing, so a total of zero proves both.
        r.device.lowThresholdMap_["old"] = Rule("O003", 1, 2, true, 1);
        r.apply(c);
        EXPECT_EQ(0u, r.total()) << c;
        EXPECT_EQ(1u, r.device.journal().count("InitSetting")) << c;
    }
}

TEST(ThresholdTables, TextsAreReadAsCNumbers)
{
    ThresholdRun r;
    // Leading blanks are skipped and reading stops at the first character that does not fit:
    // "12abc" gives 12, " 3x" gives 3 and "abc" gives 0. Plain JSON numbers work as well, also as
    // an ID, and true as a level ends up as 0.
    r.apply(R"({"m": {"ID": 7, "SignalName": "t1", "UpValue": "abc", "UpReconverValue": "12abc",
                      "UpAlarmLevel": " 3x", "LowValue": -2.5, "LowReconverValue": "1e1", "LowAlarmLevel": true}})");
    EXPECT_EQ(Rule("7001", 0.0f, 12.0f, false, 3), r.device.upThresholdMap_.at("t1"));
    EXPECT_EQ(Rule("7003", -2.5f, 10.0f, false, 0), r.device.lowThresholdMap_.at("t1"));
}

TEST(ThresholdTables, LaterMemberWinsOnlyWhereItsLimitIsComplete)
{
    ThresholdRun r;
    // Later means later in key order, not in the text: "a" is handled before "b" although it is
    // written second. So B replaces A's upper limit, while A's lower limit stays because "b" has
    // none to put in its place.
    r.apply(R"({
        "b": {"ID": "B", "SignalName": "t", "UpValue": "2", "UpReconverValue": "1", "UpAlarmLevel": "2"},
        "a": {"ID": "A", "SignalName": "t", "UpValue": "9", "UpReconverValue": "8", "UpAlarmLevel": "1",
              "LowValue": "1", "LowReconverValue": "2", "LowAlarmLevel": "1"}})");
    EXPECT_EQ(Rule("B001", 2, 1, false, 2), r.device.upThresholdMap_.at("t"));
    EXPECT_EQ(Rule("A003", 1, 2, false, 1), r.device.lowThresholdMap_.at("t"));
}

TEST(ThresholdTables, RebuildClearsActiveFlags)
{
    ThresholdRun r;
    r.apply(kExample);
    // Set by hand to stand for a raised alarm. Applying the same settings again builds the entry
    // anew, so the active state is lost even though nothing changed.
    std::get<3>(r.device.upThresholdMap_.at("t1")) = true;
    r.apply(kExample);
    EXPECT_FALSE(std::get<3>(r.device.upThresholdMap_.at("t1")));
}
