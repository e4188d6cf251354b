// Runs with the wall clock at 2040-03-01 12:00:00 (Clock2040Shim preloaded,
// TZ set to UTC): past the end of 32-bit time, on every processor.

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "support/SampledDevice.h"
#include "unit/TestDevice.h"

using hostsim::ScriptStep;

namespace {

constexpr std::int64_t kMarch2040 = 2214216000;  // 2040-03-01 12:00:00 UTC

// Fixture that refuses to run a test on the real clock: without the preloaded shim the expected
// dates and periods would mean nothing.
class Past2038 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void SetUp() override
    {
        ASSERT_EQ(kMarch2040, static_cast<std::int64_t>(std::time(nullptr))) << "clock shim not preloaded";
    }
};

}  // namespace

TEST_F(Past2038, ARoundStampsItsRecordWithTheYear2040)
{
    testsupport::SampledDevice d;
    d.state->script().setFallback(ScriptStep::answer(1));
    d.start();
    ASSERT_TRUE(d.journal().waitForCount("SendSP", 1, testsupport::kPassWait));
    const auto record = d.sentRecord(0);
    // 4 bytes of data ID, 16 of values and 7 of time make 27, so the time starts at offset 20. The
    // year 2040 is 7 * 256 + 248, stored as 248, 7.
    ASSERT_EQ(27u, record.size());
    // ttime: year little-endian, month, day, hour, minute, second.
    EXPECT_EQ((std::vector<unsigned char>{2040 & 0xFF, 2040 >> 8, 3, 1, 12, 0, 0}),
              std::vector<unsigned char>(record.begin() + 20, record.end()));
}

// Five minutes are 300 s and the comparison is strict: at exactly 300 s no report is due.
TEST_F(Past2038, AFiveMinutePeriodReportIsDue301SecondsAfterTheLastOneAndNotAt299)
{
    const struct {
        std::int64_t secondsSinceReport;
        bool due;
    } cases[] = {{299, false}, {300, false}, {301, true}};
    for (const auto& c : cases) {
        TestDevice device;
        KtoVDevice::BAOSetting setting;
        setting.periodEnabled = true;
        setting.periodMinutes = 5;
        // 2214216000 is above the signed 32-bit limit of 2147483647 but fits in an unsigned 32-bit
        // field.
        setting.lastReportTime = static_cast<std::uint32_t>(kMarch2040 - c.secondsSinceReport);
        // Equal to the value passed below, so the cases differ in elapsed time alone.
        setting.lastReportValue = 1;
        device.aoSettings_["S1"] = setting;
        EXPECT_EQ(c.due, device.CheckAOReport("D1", "S1", 1)) << c.secondsSinceReport << " s";
        // A report that is due moves the stored time to now; otherwise the time stays as it was.
        EXPECT_EQ(c.due ? static_cast<std::uint32_t>(kMarch2040) : setting.lastReportTime,
                  device.aoSettings_["S1"].lastReportTime);
    }
}
