/*
 * Checks how InitSetting takes the mode from the settings and which loading step that mode starts.
 * StepThatRan works out the step from the captured output and from a marker row planted in a
 * threshold table. The other tests cover the host's result, a mode kept between calls and a mode
 * value that cannot be turned into text. Each test works in a temporary directory, because mode 1
 * looks for files relative to the current one.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/JsonText.h"
#include "TestDevice.h"
#include "support/StdoutCapture.h"
#include "support/TempWorkDir.h"

namespace {

enum class Step { SignalFile, AlarmMapping, ThresholdTables, None };

// Which loading step ran, from its marks: the file lookup line, the mapping's
// first line, or the emptied threshold tables.
Step StepThatRan(const std::vector<std::string>& lines, const TestDevice& device)
{
    for (const auto& line : lines) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (line.rfind("parse ini/yaml filename:", 0) == 0) return Step::SignalFile;
        if (line == "here 1") return Step::AlarmMapping;
    }
    // This works only if the caller put a row in the table beforehand: the step for mode 5 clears
    // it, and any other path leaves it.
    return device.upThresholdMap_.empty() ? Step::ThresholdTables : Step::None;
}

}  // namespace

TEST(SettingsMode, ModeFormsSelectTheLoadingStep)
{
    struct Case {
        const char* settings;
        int mode;
        bool modeLine;
        Step step;
    } cases[] = {
        {R"({})", 1, false, Step::SignalFile},
        {R"({"appSetting": "5"})", 1, false, Step::SignalFile},
        {R"({"appSetting": [5]})", 1, false, Step::SignalFile},
        {R"({"appSetting": {"b_mode": null}})", 1, false, Step::SignalFile},
        {R"({"appSetting": {}})", 1, false, Step::SignalFile},
        {R"({"appSetting": {"b_mode": "5"}})", 5, true, Step::ThresholdTables},
        {R"({"appSetting": {"b_mode": 5}})", 5, true, Step::ThresholdTables},
        {R"({"appSetting": {"b_mode": " +5"}})", 5, true, Step::ThresholdTables},
        {R"({"appSetting": {"b_mode": "3abc"}})", 3, true, Step::AlarmMapping},
        {R"({"appSetting": {"b_mode": 1}})", 1, true, Step::SignalFile},
        {R"({"appSetting": {"b_mode": ""}})", 0, true, Step::None},
        {R"({"appSetting": {"b_mode": "abc"}})", 0, true, Step::None},
        {R"({"appSetting": {"b_mode": true}})", 0, true, Step::None},
        {R"({"appSetting": {"b_mode": 2}})", 2, true, Step::None},
        {R"({"appSetting": {"b_mode": "-7"}})", -7, true, Step::None},
    };
    // The mode line appears only when a value was given, so null counts as absent and keeps mode
    // 1, while an empty string counts as given and yields 0. Leading digits are enough: 3abc
    // selects mode 3. The boolean true has no digits and gives 0.
    for (const auto& c : cases) {
        testsupport::TempWorkDir work;
        TestDevice device(17);
        // The marker row lets StepThatRan tell a cleared table from one that was never touched.
        device.upThresholdMap_["marker"] = std::make_tuple(std::string("M001"), 1.0f, 0.0f, true, 1);
        testsupport::StdoutCapture capture;
        EXPECT_TRUE(device.InitSetting(JsonText(c.settings)));
        const auto lines = capture.lines();

        EXPECT_EQ(c.mode, device.b_mode_) << c.settings;
        const std::string modeLine = "InitSetting 17 b_mode_:" + std::to_string(c.mode);
        EXPECT_EQ(c.modeLine, !lines.empty() && lines[0] == modeLine) << c.settings;
        EXPECT_EQ(c.step, StepThatRan(lines, device)) << c.settings;
        EXPECT_EQ(1u, device.journal().count("InitSetting")) << c.settings;
        EXPECT_EQ(17u, device.data_.data_id);
    }
}

TEST(SettingsMode, HostResultTravelsBackAndSettingsReachTheHostWhole)
{
    testsupport::TempWorkDir work;
    TestDevice device;
    hostsim::Results results;
    // The host is made to answer false, so that its result can be told from a fixed true.
    results.initSetting = false;
    device.state()->setResults(results);
    testsupport::StdoutCapture capture;
    const auto settings = JsonText(R"({"appSetting": {"b_mode": "0"}, "hostKey": [1, 2]})");
    EXPECT_FALSE(device.InitSetting(settings));
    // The host receives the whole settings object, including the key that the device itself does
    // not use.
    EXPECT_EQ(R"({"appSetting":{"b_mode":"0"},"hostKey":[1,2]})",
              device.journal().calls().at(0).args.at(0));
}

TEST(SettingsMode, ModeIsKeptWhenALaterCallCarriesNone)
{
    testsupport::TempWorkDir work;
    TestDevice device;
    testsupport::StdoutCapture capture;
    device.InitSetting(JsonText(R"({"appSetting": {"b_mode": "3"}})"));
    device.InitSetting(JsonText(R"({"other": 1})"));
    EXPECT_EQ(3, device.b_mode_);
    // The line appears once per call, so the second call ran the step for mode 3 again although
    // its settings named no mode.
    EXPECT_EQ(2u, capture.count("here 1"));
}

TEST(SettingsMode, ModeWithoutTextFailsBeforeAnyStepAndTheHost)
{
    // An array or an object under b_mode has no string form, and JsonCpp throws a LogicError when
    // asked for one.
    for (const char* settings : {R"({"appSetting": {"b_mode": [5]}})", R"({"appSetting": {"b_mode": {}}})"}) {
        testsupport::TempWorkDir work;
        TestDevice device(23);
        testsupport::StdoutCapture capture;
        EXPECT_THROW(device.InitSetting(JsonText(settings)), Json::LogicError) << settings;
        EXPECT_EQ(1, device.b_mode_);
        // The constructor sets only dataId_, so finding 23 in the record shows that InitSetting
        // stores the id before it reads the mode.
        EXPECT_EQ(23u, device.data_.data_id);
        EXPECT_TRUE(capture.lines().empty());
        EXPECT_EQ(0u, device.journal().count("InitSetting"));
    }
}
