/*
 * Checks how InitSetting in mode 3 turns the thresholdSetting object into an alarm id and a name
 * for each signal. Each test builds a MappingRun, applies JSON text to its device, then compares
 * the printed lines, the device's maps and the journal of host calls. The printed lines show how
 * far the processing got, and a journalled InitSetting shows that the call reached the host's
 * part.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/JsonText.h"
#include "TestDevice.h"
#include "support/StdoutCapture.h"

namespace {

// Applies mode-3 settings; thresholdSetting is JSON text, or none when empty.
struct MappingRun {
    TestDevice device{17};
    // Declared after the device, so output from the device's construction is not captured.
    testsupport::StdoutCapture capture;

    void apply(const std::string& thresholdSetting)
    {
        // The outer brace stays open so that thresholdSetting can be added; the last "}" below
        // closes it.
        std::string text = R"({"appSetting": {"b_mode": "3"})";
        if (!thresholdSetting.empty()) text += R"(, "thresholdSetting": )" + thresholdSetting;
        device.InitSetting(JsonText(text + "}"));
    }
    // Lines after the mode line.
    std::vector<std::string> lines() const
    {
        auto all = capture.lines();
        // Only a leading mode line is dropped; one printed by a second apply() would remain.
        if (!all.empty() && all[0] == "InitSetting 17 b_mode_:3") all.erase(all.begin());
        return all;
    }
};

}  // namespace

TEST(AlarmIdMapping, ComposedIdAndNameOfEachSignal)
{
    MappingRun r;
    // Values set beforehand show up in the S2 line, while S1 and S3 print 0 for both.
    r.device.signalLevels_["S2"] = 3;
    r.device.signalValues_["S2"] = 2.5f;
    r.apply(R"({"S1": {"SignalName": "N", "NMAlarmID": "A", "ID": "B", "SignalNumber": "C"},
                "S2": {"ID": "B"},
                "S3": {"NMAlarmID": 12, "ID": true, "SignalNumber": 1.5, "SignalName": "M"},
                "S4": "text", "S5": [1]})");
    // Each of the three parts is followed by a semicolon even when missing, so S2 with only ID "B"
    // gives ";B;;". Numbers and booleans are converted to text. S4 and S5 are not objects and stop
    // after their "here" line.
    EXPECT_EQ((std::vector<std::string>{
                  "here 1", "here 2",
                  "here S1", "pelno:S1:A;B;C; level:0 value:0",
                  "here S2", "17 NMAlarmID is missing", "17 SignalNumber is missing",
                  "pelno:S2:;B;; level:3 value:2.5",
                  "here S3", "pelno:S3:12;true;1.5; level:0 value:0",
                  "here S4", "here S5",
              }),
              r.lines());
    const std::map<std::string, std::string> ids = {{"S1", "A;B;C;"}, {"S2", ";B;;"}, {"S3", "12;true;1.5;"}};
    EXPECT_EQ(ids, r.device.nmAlarmIdMap_);
    // S2 has no SignalName, so it gets no name entry, and no missing line is printed for it.
    const std::map<std::string, std::string> names = {{"S1", "N"}, {"S3", "M"}};
    EXPECT_EQ(names, r.device.signalNameMap_);
    // The host's maps gain an entry for every signal that reached its line.
    EXPECT_EQ(3u, r.device.signalLevels_.size());
    EXPECT_EQ(3u, r.device.signalValues_.size());
    EXPECT_EQ(1u, r.device.journal().count("InitSetting"));
}

TEST(AlarmIdMapping, SignalWithoutKeysGetsThreeSeparators)
{
    MappingRun r;
    r.apply(R"({"S9": {}})");
    EXPECT_EQ(";;;", r.device.nmAlarmIdMap_.at("S9"));
    EXPECT_EQ(3u, r.capture.count("17 NMAlarmID is missing") + r.capture.count("17 ID is missing") +
                      r.capture.count("17 SignalNumber is missing"));
}

TEST(AlarmIdMapping, ThresholdSettingWithoutMembers)
{
    struct Case {
        const char* setting;
        // An absent or null setting stops before "here 2"; other values without members get past
        // it but yield no signal lines.
        std::vector<std::string> lines;
    } cases[] = {
        {"", {"here 1"}},
        {"null", {"here 1"}},
        {R"("text")", {"here 1", "here 2"}},
        {"5", {"here 1", "here 2"}},
        {"false", {"here 1", "here 2"}},
        {"{}", {"here 1", "here 2"}},
    };
    for (const auto& c : cases) {
        MappingRun r;
        r.apply(c.setting);
        EXPECT_EQ(c.lines, r.lines()) << c.setting;
        EXPECT_EQ(1u, r.device.journal().count("InitSetting"));
    }
}

TEST(AlarmIdMapping, JsonLibraryErrorsLeaveInitSettingWithEarlierEntries)
{
    struct Case {
        const char* setting;
        // Number of ids stored before the exception. In the second case S1 is complete when the
        // array under S2 fails to convert to a string; in the third the bad SignalName stops S1
        // before its id is stored.
        std::size_t stored;
    } cases[] = {
        {R"([{"ID": "B"}])", 0},
        {R"({"S1": {"ID": "B"}, "S2": {"ID": ["x"]}})", 1},
        {R"({"S1": {"SignalName": {"a": 1}}})", 0},
    };
    for (const auto& c : cases) {
        MappingRun r;
        EXPECT_THROW(r.apply(c.setting), Json::LogicError) << c.setting;
        EXPECT_EQ(c.stored, r.device.nmAlarmIdMap_.size()) << c.setting;
        // The mode is set before the mapping starts, so it survives the exception, while the
        // host's InitSetting is never reached.
        EXPECT_EQ(3, r.device.b_mode_);
        EXPECT_EQ(0u, r.device.journal().count("InitSetting")) << c.setting;
    }
}

TEST(AlarmIdMapping, LaterCallAddsAndOverwrites)
{
    MappingRun r;
    r.apply(R"({"S1": {"ID": "a"}, "S2": {"ID": "b"}})");
    r.apply(R"({"S2": {"ID": "c"}})");
    // S1 is absent from the second call and keeps its id; S2 is replaced.
    const std::map<std::string, std::string> ids = {{"S1", ";a;;"}, {"S2", ";c;;"}};
    EXPECT_EQ(ids, r.device.nmAlarmIdMap_);
}
