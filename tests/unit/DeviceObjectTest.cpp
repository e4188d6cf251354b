/*
 * Checks what a device does on its own: its state when new, restoring a cached record, a few
 * host-facing operations and the generic hooks. Each test builds a TestDevice, acts on it, then
 * reads the record through bytes() and the host calls through the journal. CachedRecord supplies
 * the bytes to restore and TtimeBytes the stamp expected at the end of the record. Output is
 * captured wherever a restore may run a round, since a round prints a line.
 */
#include <cstring>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "TestDevice.h"
#include "support/StdoutCapture.h"

namespace {

std::vector<unsigned char> CachedRecord()
{
    // Every byte differs, from 0xA0 up to 0xBA, so a shifted or partial copy cannot compare equal.
    std::vector<unsigned char> bytes(27);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(0xA0 + i);
    return bytes;
}

std::vector<unsigned char> TtimeBytes(boost::posix_time::ptime time)
{
    // The stamp is turned into raw bytes because the tests compare it with a slice of the record,
    // not field by field.
    const ttime stamp = get_ttime(time);
    const auto* p = reinterpret_cast<const unsigned char*>(&stamp);
    return std::vector<unsigned char>(p, p + sizeof stamp);
}

}  // namespace

TEST(DeviceObject, NewDeviceHasZeroRecordModeOneAndEmptyTables)
{
    TestDevice device;
    EXPECT_EQ(std::vector<unsigned char>(27, 0), std::vector<unsigned char>(device.bytes(), device.bytes() + 27));
    EXPECT_EQ(1, device.b_mode_);
    EXPECT_TRUE(device.nmAlarmIdMap_.empty() && device.signalNameMap_.empty() &&
                device.alarmSignalIdMap_.empty() && device.aiSignalMap_.empty());
    EXPECT_TRUE(device.upThresholdMap_.empty() && device.up2ThresholdMap_.empty() &&
                device.lowThresholdMap_.empty() && device.low2ThresholdMap_.empty());
    EXPECT_TRUE(device.currentValues_.isNull());
    EXPECT_TRUE(device.journal().calls().empty());
}

TEST(DeviceObject, CacheRestoreTakesTwentySevenBytesAndRunsARoundStampedNow)
{
    TestDevice device;
    // Mode 0 adds no steps of its own to the round, which keeps the journal down to the steps
    // common to all modes.
    device.b_mode_ = 0;
    testsupport::StdoutCapture capture;
    const auto cached = CachedRecord();
    // The clock is read on both sides of the call because the second may tick over during it;
    // either reading is accepted below.
    const auto before = boost::posix_time::second_clock::local_time();
    ASSERT_EQ(1, device.LoadFromCache(cached.data(), 27));
    const auto after = boost::posix_time::second_clock::local_time();

    const std::vector<unsigned char> record(device.bytes(), device.bytes() + 27);
    // Only bytes 0 to 19 survive from the cache. The round overwrites bytes 20 to 26 with its own
    // time stamp.
    EXPECT_EQ(std::vector<unsigned char>(cached.begin(), cached.begin() + 20),
              std::vector<unsigned char>(record.begin(), record.begin() + 20));
    const std::vector<unsigned char> stamp(record.begin() + 20, record.end());
    EXPECT_TRUE(stamp == TtimeBytes(before) || stamp == TtimeBytes(after));
    EXPECT_TRUE(device.dataReady_);

    const auto calls = device.journal().calls();
    ASSERT_EQ(1u, device.journal().count("SendSP"));
    EXPECT_EQ("SendSP 5156 27 0", calls.at(0).text());
    // The bytes sent equal the record after stamping, so the stamp has to be written before
    // SendSP.
    EXPECT_EQ(record, calls.at(0).bytes);
    EXPECT_EQ(1u, device.journal().count("SaveDeviceHistory"));
    EXPECT_EQ(1u, capture.count("rvSize is 0"));
}

TEST(DeviceObject, CacheRestoreRefusesOtherLengthsAndNullWithoutChange)
{
    const auto cached = CachedRecord();
    struct Case {
        const unsigned char* data;
        int len;
    } cases[] = {{cached.data(), 0}, {cached.data(), 26}, {cached.data(), 28}, {nullptr, 27}};
    // The lengths 26 and 28 sit on either side of the one accepted, and the null row has the right
    // length, so only the pointer can cause its refusal.
    for (const auto& c : cases) {
        TestDevice device;
        EXPECT_EQ(0, device.LoadFromCache(c.data, c.len)) << c.len;
        EXPECT_EQ(std::vector<unsigned char>(27, 0),
                  std::vector<unsigned char>(device.bytes(), device.bytes() + 27));
        EXPECT_FALSE(device.dataReady_);
        EXPECT_TRUE(device.journal().calls().empty());
    }
}

TEST(DeviceObject, CacheRestoreFromStringBehavesAsTheByteForm)
{
    const auto cached = CachedRecord();
    TestDevice device;
    device.b_mode_ = 0;
    testsupport::StdoutCapture capture;
    // Both refusals come first on the same device, so the empty journal shows that they started no
    // round before the good restore.
    EXPECT_EQ(0, device.LoadFromCache(std::string()));
    EXPECT_EQ(0, device.LoadFromCache(std::string(26, 'x')));
    EXPECT_TRUE(device.journal().calls().empty());
    EXPECT_EQ(1, device.LoadFromCache(std::string(cached.begin(), cached.end())));
    EXPECT_EQ(0, std::memcmp(device.bytes(), cached.data(), 20));
    EXPECT_EQ(1u, device.journal().count("SendSP"));
}

TEST(DeviceObject, InlineHostOperations)
{
    TestDevice device;
    try {
        // If the call returns, FAIL ends the test; an exception of another type escapes the catch
        // and fails it too.
        device.Get_Value(3, "x");
        FAIL() << "Get_Value returned";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ("数据未就绪", error.what());
    }
    EXPECT_EQ(nullptr, device.GetChildVDevice(0));
    EXPECT_EQ(nullptr, device.GetChildVDevice(7));
    EXPECT_TRUE(device.GetAllChildVDevices().empty());
    EXPECT_EQ(17u, device.DataId());
    EXPECT_EQ("hzqr_tvkprobe3", device.DeviceType());
}

TEST(DeviceObject, GenericHooksChangeNothing)
{
    using Generic = UniDataDevice<hzqr_tvkprobe3_Data_t, KtoBacNetDevice, 5156>;
    TestDevice device;
    // The qualified name bypasses the virtual call. TestDevice's overrides would leave marks, so
    // an empty journal shows that the generic bodies ran.
    device.Generic::GenJsonData();
    device.Generic::RunCheckThreshold();
    EXPECT_EQ(std::vector<unsigned char>(27, 0),
              std::vector<unsigned char>(device.bytes(), device.bytes() + 27));
    EXPECT_TRUE(device.currentValues_.isNull());
    EXPECT_TRUE(device.journal().calls().empty());
}
