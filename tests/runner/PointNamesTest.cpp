// The names and units of the probe's points, read for the live page: from
// the simulator, from a device that lacks a point, from one whose names come
// in other character sets, and from one that never answers (asked once, not
// eight times); many devices side by side, with a stop that does not wait
// for the silent ones.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/character_set.h"
#include "bacnet/device_object.h"
#include "bacnet/frame.h"
#include "bacnet/server_codec.h"
#include "bacnet/tag_writer.h"
#include "bacnet/udp_socket.h"
#include "driver/PointTable.h"
#include "base/point_name_reads.h"
#include "base/point_names.h"

namespace {

using namespace std::chrono_literals;

// Holds instance numbers of points the simulator denies having; a read of one is answered with an
// unknown-object error.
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
        {"a point missing", {3000369}, "object-name of analog-input 3000369: error: object/unknown-object"},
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

// Names sent in ISO 8859-1 or UCS-2 are read like UTF-8 ones; a name in a
// set that is not decoded is named as such, and the units still read.
TEST(PointNames, ReadInEveryCharacterSetTheyCome)
{
    for (const std::uint8_t set : {bacnet::character_set::kIso8859_1, bacnet::character_set::kUcs2}) {
        auto options = simulatorLacking({});
        options.device.nameCharacterSet = set;
        bacnet::BacnetSimulator simulator(options);
        const auto names = ktohost::readPointNames(simulator.endpoint().text(), 1000ms);
        EXPECT_EQ("", names.problem) << bacnet::characterSetName(set);
        EXPECT_EQ("probe temperature", names.points[0].name.value_or("-")) << bacnet::characterSetName(set);
    }

    bacnet::UdpSocket device(bacnet::parseHost("127.0.0.1"));
    std::thread answering([&device] {
        // The device object's identifier and name, then each point's name and units.
        for (int answered = 0; answered < 10; ++answered) {
            const auto datagram = device.receive(2000ms);
            if (!datagram) return;
            const auto request = bacnet::decodeRequest(datagram->bytes.data(), datagram->bytes.size());
            bacnet::Bytes apdu = {0x30, request.invokeId, bacnet::kServiceReadProperty};
            bacnet::tags::putContextObjectId(apdu, 0, request.read.object);
            bacnet::tags::putContextUnsigned(apdu, 1, request.read.property);
            bacnet::tags::putOpening(apdu, 3);
            if (request.read.object.type == bacnet::kObjectDevice) {
                if (request.read.property == bacnet::kPropertyObjectIdentifier)
                    bacnet::tags::putObjectId(apdu, {bacnet::kObjectDevice, 17});
                else
                    bacnet::tags::putCharacterString(apdu, "probe");
            } else if (request.read.property == bacnet::kPropertyUnits)
                bacnet::tags::putEnumerated(apdu, 62);
            else
                bacnet::tags::putCharacterString(apdu, "\x30\x42", bacnet::character_set::kJisX0208);
            bacnet::tags::putClosing(apdu, 3);
            device.sendTo(bacnet::wrapApdu(apdu, false), datagram->sender);
        }
    });
    const auto names = ktohost::readPointNames(device.local().text(), 1000ms);
    answering.join();
    EXPECT_EQ("object-name of analog-input 3000367: text in character set JIS X 0208 (2), which is "
              "not decoded",
              names.problem);
    EXPECT_FALSE(names.points[0].name);
    EXPECT_EQ(62u, names.points[3].units.value_or(0));
}

TEST(PointNames, ADeviceThatDoesNotAnswerIsAskedOnce)
{
    // Bound but never answering: requests queue up in this socket, where they can be counted once
    // readPointNames has returned.
    bacnet::UdpSocket silent(bacnet::parseHost("127.0.0.1"));
    const auto names = ktohost::readPointNames(silent.local().text(), 200ms);
    EXPECT_EQ(names.problem, "no answer within 200 ms");
    // Even without an answer all four points are listed, so a caller can rely on the count.
    ASSERT_EQ(names.points.size(), 4u);
    for (const auto& point : names.points) {
        EXPECT_FALSE(point.name);
        EXPECT_FALSE(point.units);
    }
    // A zero wait takes only what is already queued. One datagram followed by none shows that the
    // first timeout ended the reading.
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
