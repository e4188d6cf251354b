// The simulator's profiles, its answers to requests it does not serve and
// its lifetime.

#include <future>

#include <gtest/gtest.h>

#include "Hex.h"
#include "Loopback.h"
#include "bacnet/client_codec.h"
#include "bacnet/udp_bacnet_transport.h"

using namespace bacnet;
using namespace std::chrono_literals;
using bacnettest::hex;

namespace {

const Endpoint kLoopbackAnyPort{0x7F000001, 0};

TEST(PointProfile, ValueFollowsTheShapeOverTime)
{
    struct Case {
        const char* name;
        PointProfile profile;
        double seconds;
        double value;
    };
    // The ramp gives start plus slope times seconds: 10 + 0.5 * 30 = 25. The sine takes centre,
    // amplitude and period: at 2 s of 8 it is a quarter through, 50 + 5 = 55, and at 10 s it is
    // back at that same point.
    const Case cases[] = {
        {"constant", PointProfile::constant(-3.5), 1000.0, -3.5},
        {"ramp at start", PointProfile::ramp(10.0, 0.5), 0.0, 10.0},
        {"ramp later", PointProfile::ramp(10.0, 0.5), 30.0, 25.0},
        {"falling ramp", PointProfile::ramp(100.0, -0.25), 40.0, 90.0},
        {"sine at start", PointProfile::sine(50.0, 5.0, 8.0), 0.0, 50.0},
        {"sine quarter period", PointProfile::sine(50.0, 5.0, 8.0), 2.0, 55.0},
        {"sine half period", PointProfile::sine(50.0, 5.0, 8.0), 4.0, 50.0},
        {"sine three quarters", PointProfile::sine(50.0, 5.0, 8.0), 6.0, 45.0},
        {"sine next period", PointProfile::sine(50.0, 5.0, 8.0), 10.0, 55.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.value, c.profile.valueAt(c.seconds), 1e-9) << c.name;
    // A period of zero leaves the sine without a phase, so it is refused when the profile is made
    // and not when it is read.
    EXPECT_THROW(PointProfile::sine(0.0, 1.0, 0.0), std::invalid_argument);
}

// Requests the simulator cannot serve get a Reject or Abort, never silence,
// so that a client learns at once.
TEST(BacnetSimulator, RequestsItCannotServeAreRejectedOrAborted)
{
    struct Case {
        const char* name;
        const char* request;
        Answer::Kind kind;
        const char* text;
    };
    // The first octet after the NPDU is the PDU type with its flags. 08 marks the request as
    // segmented, which puts a sequence number and a window size, 00 04, between invoke ID and
    // service. The second row stops after the object identifier, so the property is missing.
    const Case cases[] = {
        {"ReadPropertyMultiple", "81 0A 00 11  01 04  00 05 21 0E  0C 00 2D C8 2F  19 55",
         Answer::Kind::Reject, "reject: unrecognized-service"},
        {"PropertyMissing", "81 0A 00 0F  01 04  00 05 22 0C  0C 00 2D C8 2F",
         Answer::Kind::Reject, "reject: missing-required-parameter"},
        {"Segmented", "81 0A 00 13  01 04  08 05 23 00 04 0C  0C 00 2D C8 2F  19 55",
         Answer::Kind::Abort, "abort: segmentation-not-supported"},
    };
    BacnetSimulator simulator;
    UdpSocket client(kLoopbackAnyPort);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(client.sendTo(hex(c.request), simulator.endpoint()));
        auto datagram = client.receive(2s);
        ASSERT_TRUE(datagram);
        const Answer answer = decodeReadPropertyAnswer(datagram->bytes.data(), datagram->bytes.size());
        EXPECT_EQ(c.kind, answer.kind);
        EXPECT_EQ(c.text, answer.text);
        ASSERT_TRUE(answer.invokeId);
        // The invoke ID is the ninth octet: four of BVLC, two of NPDU, then PDU type and maximum
        // size come before it. Without its own ID in the answer a client could not tell which
        // request was refused.
        EXPECT_EQ(hex(c.request)[8], *answer.invokeId);
    }
}

TEST(BacnetSimulator, OnlyServedInstancesTakeAFaultOrProfile)
{
    BacnetSimulator simulator;
    EXPECT_THROW(simulator.setFault(BacnetSimulator::kLastInstance + 1, PointFault::none()),
                 std::out_of_range);
    EXPECT_THROW(simulator.setProfile(BacnetSimulator::kFirstInstance - 1,
                                      PointProfile::constant(1.0)),
                 std::out_of_range);
}

TEST(BacnetSimulator, ServesOnTheRequestedPortAndStopsWhenDestroyed)
{
    std::uint16_t port = 0;
    {
        // Borrows a free port from the system; the scope ends the probe before the simulator has
        // to bind the same port.
        UdpSocket probe(kLoopbackAnyPort);
        port = probe.local().port;
    }
    BacnetSimulator::Options options;
    options.port = port;
    auto simulator = std::make_unique<BacnetSimulator>(options);
    EXPECT_EQ(port, simulator->port());
    // A delayed answer still pending does not hold up the stop.
    simulator->setFault(BacnetSimulator::kFirstInstance, PointFault::delayed(60s));
    // Giving up after 100 ms leaves the 60 s answer pending in the simulator, which is the state
    // the stop has to cope with.
    UdpBacnetTransport transport(simulator->endpoint(), 100ms);
    EXPECT_EQ(0, bacnettest::readPoint(transport, BacnetSimulator::kFirstInstance).got);

    // Destroying on another thread lets the test report a stop that takes longer than 5 s. The
    // wait after it makes sure the simulator is gone before the last read.
    auto stopped = std::async(std::launch::async, [&] { simulator.reset(); });
    EXPECT_EQ(std::future_status::ready, stopped.wait_for(5s));
    stopped.wait();
    // Reads a point without a fault, so getting nothing means that nobody serves the port any more
    // and not that the answer is delayed.
    EXPECT_EQ(0, bacnettest::readPoint(transport, BacnetSimulator::kFirstInstance + 1).got);
}

}  // namespace
