// The names and units of the probe's points, read for the live page: from
// the simulator, from a device that lacks a point, and from one that never
// answers (asked once, not eight times); many devices side by side, with a
// stop that does not wait for the silent ones.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/device_object.h"
#include "bacnet/udp_socket.h"
#include "driver/PointTable.h"
#include "base/point_name_reads.h"
#include "base/point_names.h"

namespace {

using namespace std::chrono_literals;

bacnet::BacnetSimulator::Options simulatorLacking(std::set<std::uint32_t> absentPoints)
{
    bacnet::BacnetSimulator::Options options;
    options.absentPoints = std::move(absentPoints);
    return options;
}

TEST(PointNames, ReadFromTheDeviceEachPointOnItsOwn)
{
    struct Case {
        const char* name;
        std::set<std::uint32_t> absent;
        const char* problem;
    };
    const Case cases[] = {
        {"every point", {}, ""},
        {"a point missing", {3000369}, "error: object/unknown-object"},
    };
    for (const auto& c : cases) {
        bacnet::BacnetSimulator simulator(simulatorLacking(c.absent));
        const auto names = ktohost::readPointNames(simulator.endpoint().text(), 1000ms);
        EXPECT_EQ(names.problem, c.problem) << c.name;
        EXPECT_EQ(names.deviceInstance, simulator.device().instance) << c.name;
        EXPECT_EQ(names.deviceName, simulator.device().name) << c.name;
        ASSERT_EQ(names.points.size(), 4u) << c.name;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& point = names.points[i];
            const auto instance = static_cast<std::uint32_t>(kPointInstances[i]);
            EXPECT_EQ(point.instance, instance) << c.name;
            if (c.absent.count(instance)) {
                EXPECT_FALSE(point.name) << c.name;
                EXPECT_FALSE(point.units) << c.name;
            } else {
                EXPECT_EQ(point.name, bacnet::simulatedPointName(instance)) << c.name;
                EXPECT_EQ(point.units, bacnet::simulatedPointUnits(instance)) << c.name;
            }
        }
    }
}

TEST(PointNames, ADeviceThatDoesNotAnswerIsAskedOnce)
{
    bacnet::UdpSocket silent(bacnet::parseHost("127.0.0.1"));
    const auto names = ktohost::readPointNames(silent.local().text(), 200ms);
    EXPECT_EQ(names.problem, "no answer within 200 ms");
    ASSERT_EQ(names.points.size(), 4u);
    for (const auto& point : names.points) {
        EXPECT_FALSE(point.name);
        EXPECT_FALSE(point.units);
    }
    EXPECT_TRUE(silent.receive(0ms)) << "the first request";
    EXPECT_FALSE(silent.receive(0ms)) << "a request after the unanswered one";
}

TEST(PointNameReads, EachAddressIsReadOnceAndAStopEndsTheReadsUnderWay)
{
    bacnet::BacnetSimulator simulator;
    std::vector<std::unique_ptr<bacnet::UdpSocket>> silent;
    std::vector<std::string> addresses{simulator.endpoint().text()};
    for (int i = 0; i < 40; ++i) {
        silent.push_back(std::make_unique<bacnet::UdpSocket>(bacnet::parseHost("127.0.0.1")));
        addresses.push_back(silent.back()->local().text());
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, std::string>> read;  // address, problem
    ktohost::PointNameReads reads(addresses, 60s, [&](const std::string& address, const ktohost::PointNames& names) {
        std::lock_guard<std::mutex> lock(mutex);
        read.emplace_back(address, names.problem);
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&read] { return !read.empty(); }));
    }
    // The addresses are taken in order: every reader waits on a silent
    // device now, each on one of its own, and the others wait their turn.
    for (std::size_t i = 0; i < silent.size(); ++i) {
        const bool asked = i < ktohost::PointNameReads::kReaders;
        EXPECT_EQ(asked, silent[i]->receive(asked ? 5s : 0ms).has_value()) << i;
    }
    const auto stopping = std::chrono::steady_clock::now();
    reads.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 10s);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{addresses.front(), ""}}), read);
}

}  // namespace
