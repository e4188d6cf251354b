/*
 * Checks when CheckAOReport decides that an analog value is due for reporting, and what it records
 * then. Three tests can be enabled in a setting: an absolute band and a percentage band around the
 * last reported value, and a period since the last report. Small factories build settings with one
 * test enabled, and Due runs a single value through a new device. The later tests cover the stored
 * value and time, and the fallback from a signal's own setting to the derived one.
 */
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "TestDevice.h"

namespace {

using Setting = KtoVDevice::BAOSetting;

Setting Absolute(float band, float last)
{
    Setting s;
    s.absoluteEnabled = true;
    s.absoluteBand = band;
    s.lastReportValue = last;
    return s;
}

Setting Percent(float band, float last)
{
    Setting s;
    s.percentEnabled = true;
    s.percentBand = band;
    s.lastReportValue = last;
    return s;
}

// The period is in minutes, but the last report time is in whole seconds as given by std::time.
Setting Period(float minutes, std::uint32_t last)
{
    Setting s;
    s.periodEnabled = true;
    s.periodMinutes = minutes;
    s.lastReportTime = last;
    return s;
}

// Evaluates one value against one setting stored under the signal id; the
// host's report call must match the result.
bool Due(const Setting& setting, float value)
{
    // A new device for each evaluation keeps a recorded report from affecting the next case.
    TestDevice device;
    device.aoSettings_["SIG"] = setting;
    const bool reported = device.CheckAOReport("DER", "SIG", value);
    EXPECT_EQ(reported ? 1u : 0u, device.journal().count("CheckAOReport"));
    return reported;
}

std::uint32_t Now()
{
    return static_cast<std::uint32_t>(std::time(nullptr));
}

}  // namespace

TEST(AnalogReport, BandsAroundTheLastReportedValue)
{
    // Values exactly on a bound are not due. For 10 percent of 50 the margin is 5, so 45 and 55
    // stay quiet while 44.9 and 55.1 report. With a last value of 0 both bounds are 0, and any
    // other value is due. For -50 the bounds are -55 and -45, which must be put in order before
    // comparing.
    struct Case {
        const char* name;
        Setting setting;
        float value;
        bool due;
    } cases[] = {
        {"abs inside above", Absolute(0.5f, 20), 20.5f, false},
        {"abs outside above", Absolute(0.5f, 20), 20.6f, true},
        {"abs inside below", Absolute(0.5f, 20), 19.5f, false},
        {"abs outside below", Absolute(0.5f, 20), 19.4f, true},
        {"pct on upper bound", Percent(10, 50), 55.0f, false},
        {"pct above", Percent(10, 50), 55.1f, true},
        {"pct below", Percent(10, 50), 44.9f, true},
        {"pct on lower bound", Percent(10, 50), 45.0f, false},
        {"pct last zero same", Percent(10, 0), 0.0f, false},
        {"pct last zero other", Percent(10, 0), 0.001f, true},
        {"pct negative at last", Percent(10, -50), -50.0f, false},
        {"pct negative on bounds", Percent(10, -50), -45.0f, false},
        {"pct negative on other bound", Percent(10, -50), -55.0f, false},
        {"pct negative above", Percent(10, -50), -44.9f, true},
        {"pct negative below", Percent(10, -50), -55.1f, true},
        // A negative band with a last value of 0 or more: the written
        // arithmetic, whose bounds 45 and 55 make every value due.
        {"neg band at last", Percent(-10, 50), 50.0f, true},
        {"neg band inside", Percent(-10, 50), 46.0f, true},
        {"neg band on bound", Percent(-10, 50), 55.0f, true},
        {"neg band beyond", Percent(-10, 50), 60.0f, true},
        {"neg band last zero", Percent(-10, 0), 0.0f, false},
        {"neg band last zero other", Percent(-10, 0), 1.0f, true},
        // A negative band and a negative last value: the bounds ordered.
        {"neg band neg last inside", Percent(-10, -50), -50.0f, false},
        {"neg band neg last outside", Percent(-10, -50), -55.1f, true},
        {"all tests off", Setting(), 1e6f, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.due, Due(c.setting, c.value)) << c.name;
}

TEST(AnalogReport, PeriodInExactSeconds)
{
    // A last report time of 0 lies decades back, so the one-minute period has long passed. The
    // loop below stops at 58 seconds, leaving a margin before 60 in case the clock ticks between
    // Now() and the check.
    EXPECT_TRUE(Due(Period(1, 0), 1.0f));
    // Single-precision clock arithmetic would make some of these due early.
    for (std::uint32_t elapsed = 1; elapsed <= 58; ++elapsed)
        EXPECT_FALSE(Due(Period(1, Now() - elapsed), 1.0f)) << elapsed;
    EXPECT_TRUE(Due(Period(1, Now() - 61), 1.0f));
    // Five minutes are 300 seconds: 290 is too early even with a little delay, and 301 is past the
    // period.
    EXPECT_FALSE(Due(Period(5, Now() - 290), 1.0f));
    EXPECT_TRUE(Due(Period(5, Now() - 301), 1.0f));
}

TEST(AnalogReport, ReportRecordsValueAndTimeOnce)
{
    TestDevice device;
    // Two tests are enabled at once; 23.4 lies outside 19.5 to 20.5, which alone makes the value
    // due.
    Setting both = Absolute(0.5f, 20);
    both.periodEnabled = true;
    device.aoSettings_["SIG"] = both;
    const auto before = Now();
    ASSERT_TRUE(device.CheckAOReport("DER", "SIG", 23.4f));
    const auto& s = device.aoSettings_.at("SIG");
    EXPECT_EQ(23.4f, s.lastReportValue);
    // The clock may tick during the call, so the stored time is checked against a range, not one
    // value.
    EXPECT_GE(s.lastReportTime, before);
    EXPECT_LE(s.lastReportTime, Now());
    // The nearest float to 23.4 prints as 23.3999996 with nine significant digits, enough to
    // identify a float exactly.
    EXPECT_EQ(std::vector<std::string>{"CheckAOReport SIG 23.3999996"},
              std::vector<std::string>{device.journal().calls().at(0).text()});
}

TEST(AnalogReport, WithoutAnySettingNothingHappens)
{
    TestDevice device;
    // Neither "SIG" nor "DER" has a setting here, so the unrelated entry must not be used and the
    // lookup must not insert a new one.
    device.aoSettings_["OTHER"] = Absolute(0.5f, 20);
    EXPECT_FALSE(device.CheckAOReport("DER", "SIG", 99.0f));
    EXPECT_EQ(1u, device.aoSettings_.size());
    EXPECT_TRUE(device.journal().calls().empty());
}

TEST(AnalogReport, FallbackCopiesTheDerivedSetting)
{
    TestDevice device;
    Setting derived = Absolute(0.5f, 20);
    derived.lastReportTime = 1234;
    device.aoSettings_["DER"] = derived;

    // 20.2 is inside 19.5 to 20.5, so nothing is reported, yet the derived setting is already
    // copied to "SIG" with its last report time.
    EXPECT_FALSE(device.CheckAOReport("DER", "SIG", 20.2f));
    ASSERT_EQ(1u, device.aoSettings_.count("SIG"));
    EXPECT_EQ(1234u, device.aoSettings_.at("SIG").lastReportTime);
    EXPECT_TRUE(device.aoSettings_.at("SIG").absoluteEnabled);

    // 30 is outside the copied band. The report updates only the copy under "SIG"; "DER" keeps 20
    // and 1234, so signals sharing a derived setting do not disturb each other.
    EXPECT_TRUE(device.CheckAOReport("DER", "SIG", 30.0f));
    EXPECT_EQ(30.0f, device.aoSettings_.at("SIG").lastReportValue);
    EXPECT_EQ(20.0f, device.aoSettings_.at("DER").lastReportValue);
    EXPECT_EQ(1234u, device.aoSettings_.at("DER").lastReportTime);
    EXPECT_EQ("CheckAOReport SIG 30", device.journal().calls().at(0).text());
}

TEST(AnalogReport, DefaultSettingFromSubscriptIsZero)
{
    TestDevice device;
    // The map's subscript operator creates a missing entry, and such an entry must start with
    // every test off and all numbers zero.
    const Setting& s = device.aoSettings_["NEW"];
    EXPECT_FALSE(s.absoluteEnabled || s.percentEnabled || s.periodEnabled);
    EXPECT_EQ(0.0f, s.absoluteBand);
    EXPECT_EQ(0.0f, s.percentBand);
    EXPECT_EQ(0.0f, s.periodMinutes);
    EXPECT_EQ(0u, s.lastReportTime);
    EXPECT_EQ(0.0f, s.lastReportValue);
}
