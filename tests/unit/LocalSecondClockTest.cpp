#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "device/LocalSecondClock.h"

namespace {

using boost::posix_time::ptime;

// What boost::posix_time::second_clock::local_time() makes of second t.
ptime Uncached(std::time_t t)
{
    std::tm parts;
    localtime_r(&t, &parts);
    return ptime(boost::gregorian::date(static_cast<unsigned short>(parts.tm_year + 1900),
                                        static_cast<unsigned short>(parts.tm_mon + 1),
                                        static_cast<unsigned short>(parts.tm_mday)),
                 boost::posix_time::time_duration(parts.tm_hour, parts.tm_min, parts.tm_sec));
}

// Sets TZ for the test and puts the previous zone back after it.
class LocalSecondClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* zone = std::getenv("TZ")) previous_ = zone;
        had_ = std::getenv("TZ") != nullptr;
        Zone("CET-1CEST,M3.5.0,M10.5.0/3");
    }
    void TearDown() override
    {
        if (had_)
            setenv("TZ", previous_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void Zone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::string previous_;
    bool had_ = false;
};

// 2026-03-29 01:00:00 UTC, when central European summer time begins.
constexpr std::time_t kSummerStarts = 1774746000;

}  // namespace

TEST_F(LocalSecondClock, EachSecondGetsItsOwnLocalTimeAcrossChangesOfSecondDayAndSummerTime)
{
    const std::time_t seconds[] = {kSummerStarts - 2, kSummerStarts - 2, kSummerStarts - 1, kSummerStarts,
                                   kSummerStarts, kSummerStarts + 1, kSummerStarts - 1, 86399, 86400,
                                   4102444799, 4102444800, 0};
    for (std::time_t t : seconds) EXPECT_EQ(Uncached(t), local_second_clock::LocalTimeAt(t)) << t;
    EXPECT_EQ(ptime(boost::gregorian::date(2026, 3, 29), boost::posix_time::hours(3)),
              local_second_clock::LocalTimeAt(kSummerStarts));
}

// The host changes the zone within one second: the next round sees it,
// whether the host called tzset or a conversion that reads TZ itself.
TEST_F(LocalSecondClock, AZoneChangeWithinTheSameSecondShowsAtOnce)
{
    const std::time_t t = kSummerStarts + 3600;
    const ptime central = local_second_clock::LocalTimeAt(t);
    EXPECT_EQ(ptime(boost::gregorian::date(2026, 3, 29), boost::posix_time::hours(4)), central);

    Zone("UTC0");
    EXPECT_EQ(ptime(boost::gregorian::date(2026, 3, 29), boost::posix_time::hours(2)),
              local_second_clock::LocalTimeAt(t));

    setenv("TZ", "ABC-5", 1);
    std::time_t now = t;
    std::localtime(&now);
    EXPECT_EQ(ptime(boost::gregorian::date(2026, 3, 29), boost::posix_time::hours(7)),
              local_second_clock::LocalTimeAt(t));

    Zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(central, local_second_clock::LocalTimeAt(t));
}

// Devices of one process ask from their own threads, in the same and in
// following seconds: each gets the local time of the second it asked for.
TEST_F(LocalSecondClock, ThreadsAskingAcrossSecondsEachGetTheirSecondsTime)
{
    constexpr int kThreads = 4, kCalls = 20000, kSeconds = 50;
    std::vector<ptime> expected;
    for (int s = 0; s < kSeconds; ++s) expected.push_back(Uncached(kSummerStarts - 25 + s));
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n)
        threads.emplace_back([&, n] {
            for (int call = 0; call < kCalls; ++call) {
                // Threads move through the seconds at different speeds.
                const int s = (call / (n + 1) + n) % kSeconds;
                if (local_second_clock::LocalTimeAt(kSummerStarts - 25 + s) != expected[s]) ++wrong[n];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int n = 0; n < kThreads; ++n) EXPECT_EQ(0, wrong[n]) << "thread " << n;
}
