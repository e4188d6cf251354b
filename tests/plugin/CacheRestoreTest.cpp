/*
 * Checks how a device takes back a saved record: exactly 27 octets start a full round, and refused
 * input leaves no trace. Results are read from the journal of host calls, the record sent and the
 * captured output.
 */
#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "host/ttime.h"

#include "support/SampledDevice.h"

namespace {

std::vector<unsigned char> Pattern()
{
    // The octets run from 1 to 27, all different and none zero, so a shifted, lost or cleared
    // octet shows.
    std::vector<unsigned char> bytes(27);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i + 1);
    return bytes;
}

std::vector<unsigned char> StampOf(boost::posix_time::ptime time)
{
    const ttime stamp = get_ttime(time);
    const auto* p = reinterpret_cast<const unsigned char*>(&stamp);
    return std::vector<unsigned char>(p, p + 7);
}

}  // namespace

TEST(CacheRestore, AcceptedRecordRunsARoundStampedWithTheRestoreTime)
{
    testsupport::SampledDevice d;
    const auto cached = Pattern();
    // The clock counts whole seconds and may tick during the restore, so the stamp may match the
    // time before or after it.
    const auto before = boost::posix_time::second_clock::local_time();
    ASSERT_EQ(1, d.device->LoadFromCache(cached.data(), 27));
    const auto after = boost::posix_time::second_clock::local_time();

    EXPECT_EQ((std::vector<std::string>{"SendSP", "Reset", "DoBatchCheckThreshold", "SaveDeviceHistory"}),
              d.journal().ops());
    // Octets 0 to 19, the id and the values, come back unchanged. Only the time from octet 20 on
    // is replaced.
    const auto sent = d.sentRecord(0);
    ASSERT_EQ(27u, sent.size());
    EXPECT_TRUE(std::equal(cached.begin(), cached.begin() + 20, sent.begin()));
    const std::vector<unsigned char> stamp(sent.begin() + 20, sent.end());
    EXPECT_TRUE(stamp == StampOf(before) || stamp == StampOf(after));
    // The last call is SaveDeviceHistory, so the history gets the same octets as SendSP.
    EXPECT_EQ(sent, d.journal().calls().back().bytes);
    EXPECT_TRUE(d.device->dataReady_);
    EXPECT_EQ(std::vector<std::string>{"rvSize is 0"}, d.capture.lines());
}

TEST(CacheRestore, OtherLengthsAndNullAreRefusedWithoutARound)
{
    testsupport::SampledDevice d;
    const auto cached = Pattern();
    EXPECT_EQ(0, d.device->LoadFromCache(cached.data(), 0));
    EXPECT_EQ(0, d.device->LoadFromCache(cached.data(), 26));
    // The buffer holds 27 octets, so 28 has to be refused by its length, before the octets are
    // read.
    EXPECT_EQ(0, d.device->LoadFromCache(cached.data(), 28));
    EXPECT_EQ(0, d.device->LoadFromCache(nullptr, 27));
    EXPECT_EQ(0, d.device->LoadFromCache(std::string()));
    EXPECT_TRUE(d.journal().calls().empty());
    EXPECT_FALSE(d.device->dataReady_);
    EXPECT_TRUE(d.capture.lines().empty());

    // Nothing changed: a host round still sends the zero record.
    d.device->RoundDone();
    // Only the first 20 octets are compared, as the time of the round varies.
    const auto sent = d.sentRecord(0);
    ASSERT_EQ(27u, sent.size());
    EXPECT_EQ(std::vector<unsigned char>(20, 0), std::vector<unsigned char>(sent.begin(), sent.begin() + 20));
}

TEST(CacheRestore, StringFormTakesTheSameBytes)
{
    testsupport::SampledDevice d;
    const auto cached = Pattern();
    ASSERT_EQ(1, d.device->LoadFromCache(std::string(cached.begin(), cached.end())));
    const auto sent = d.sentRecord(0);
    EXPECT_TRUE(std::equal(cached.begin(), cached.begin() + 20, sent.begin()));
}
