/*
 * Checks how text from the settings becomes an int, first through SettingsInteger itself and then
 * through InitSetting. One table of texts and values serves both tests, so the mode and the alarm
 * level are held to the same rules as the function.
 */
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "TestDevice.h"
#include "device/SettingsInteger.h"
#include "support/JsonText.h"

namespace {

struct IntegerCase {
    const char* text;
    int value;
};

// atoi's value for every text in range, the int limits outside it.
const IntegerCase kCases[] = {
    {"5", 5},
    {"  -12abc", -12},
    {"+7", 7},
    {"\t3x", 3},
    {"", 0},
    {"abc", 0},
    {"-", 0},
    {"2147483647", INT_MAX},
    {"-2147483648", INT_MIN},
    {"2147483648", INT_MAX},
    {"-2147483649", INT_MIN},
    {"4294967301", INT_MAX},
    {"99999999999", INT_MAX},
    {"-99999999999", INT_MIN},
    {"99999999999999999999999", INT_MAX},
    {"-99999999999999999999999", INT_MIN},
};

}  // namespace

TEST(SettingsInteger, GivesAtoisValueInRangeAndSaturatesOutsideIt)
{
    // The text 4294967301 is 2^32 + 5, so cutting it to 32 bits would give 5; the expected INT_MAX
    // tells saturation from wrapping.
    for (const auto& c : kCases) EXPECT_EQ(c.value, SettingsInteger(c.text)) << '"' << c.text << '"';
}

TEST(SettingsInteger, TheModeAndTheAlarmLevelsReadTheSameWay)
{
    for (const auto& c : kCases) {
        TestDevice device;
        Json::Value settings = JsonText(R"({"appSetting": {}, "thresholdSetting": {"s": {"ID": "S1",
            "SignalName": "t1", "UpValue": "30", "UpReconverValue": "28"}}})");
        settings["appSetting"]["b_mode"] = c.text;
        // The empty text is replaced by 0 here, so the empty row tests the mode but not the level.
        settings["thresholdSetting"]["s"]["UpAlarmLevel"] = c.text[0] ? c.text : "0";
        device.InitSetting(settings);
        EXPECT_EQ(c.value, device.b_mode_) << '"' << c.text << '"';

        // The threshold tables load in mode 5 only, and the first call set whatever mode the row
        // gave. A second call with mode 5 brings the level into the table.
        settings["appSetting"]["b_mode"] = "5";
        device.InitSetting(settings);
        // The test stops here if the row is absent, because at() below would throw.
        ASSERT_EQ(1u, device.upThresholdMap_.count("t1")) << '"' << c.text << '"';
        EXPECT_EQ(c.text[0] ? c.value : 0, std::get<4>(device.upThresholdMap_.at("t1"))) << '"' << c.text << '"';
    }
}
