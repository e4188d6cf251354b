#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "host/ttime.h"
#include "hostsim/device_state.h"
#include "support/PluginLibrary.h"
#include "support/StdoutCapture.h"

namespace {

using boost::posix_time::ptime;

void Zone(const char* zone)
{
    setenv("TZ", zone, 1);
    tzset();
}

// The stamp of the device's last round, as the host's SendSP received it.
ptime LastStamp(KtoSocketDevice& device)
{
    std::vector<unsigned char> record;
    for (const auto& call : hostsim::stateOf(&device)->journal.calls())
        if (call.op == "SendSP") record = call.bytes;
    if (record.size() != 27) return ptime();
    const unsigned char* stamp = record.data() + 20;
    return ptime(boost::gregorian::date(static_cast<unsigned short>(stamp[0] | stamp[1] << 8), stamp[2], stamp[3]),
                 boost::posix_time::time_duration(stamp[4], stamp[5], stamp[6]));
}

ptime RoundStamp(KtoSocketDevice& device)
{
    const std::vector<unsigned char> cached(27, 1);
    if (device.LoadFromCache(cached.data(), 27) != 1) return ptime();
    return LastStamp(device);
}

}  // namespace

// Two devices of one host complete rounds within the same second, the host
// changing its time zone between them: every stamp is the local time of its
// round in the zone the host had then.
TEST(RoundStamp, DevicesShareTheSecondsLocalTimeAndSeeAZoneChangeAtOnce)
{
    const char* previous = std::getenv("TZ");
    const std::string restore = previous ? previous : "";
    testsupport::PluginLibrary plugin;
    testsupport::StdoutCapture capture;
    const auto first = plugin.create();
    const auto second = plugin.create();

    Zone("UTC0");
    const ptime before = boost::posix_time::second_clock::universal_time();
    const ptime firstInUtc = RoundStamp(*first);
    const ptime secondInUtc = RoundStamp(*second);
    Zone("ABC-5");
    const ptime firstFiveHoursEast = RoundStamp(*first);
    const ptime secondFiveHoursEast = RoundStamp(*second);
    Zone("UTC0");
    const ptime secondInUtcAgain = RoundStamp(*second);
    const ptime after = boost::posix_time::second_clock::universal_time();
    if (previous)
        setenv("TZ", restore.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    const auto fiveHours = boost::posix_time::hours(5);
    for (const ptime& stamp : {firstInUtc, secondInUtc, secondInUtcAgain}) {
        EXPECT_LE(before, stamp);
        EXPECT_LE(stamp, after);
    }
    for (const ptime& stamp : {firstFiveHoursEast, secondFiveHoursEast}) {
        EXPECT_LE(before + fiveHours, stamp);
        EXPECT_LE(stamp, after + fiveHours);
    }
}
