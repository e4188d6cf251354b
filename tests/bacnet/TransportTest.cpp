// UdpBacnetTransport against the simulator over loopback.

#include <thread>

#include <gtest/gtest.h>

#include "Loopback.h"
#include "bacnet/client_codec.h"
#include "bacnet/server_codec.h"
#include "bacnet/udp_bacnet_transport.h"

using namespace bacnet;
using bacnettest::readPoint;
using namespace std::chrono_literals;

namespace {

constexpr unsigned kA = BacnetSimulator::kFirstInstance;  // constant 21.5
constexpr unsigned kB = kA + 1;                            // ramp 10 + 0.5/s
const Endpoint kLoopbackAnyPort{0x7F000001, 0};

class SimulatorReads : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds kTimeout{300};

    std::atomic<double> now{15.0};
    BacnetSimulator simulator{bacnettest::optionsWithClock(now)};
    UdpBacnetTransport transport{simulator.endpoint(), kTimeout};
};

TEST_F(SimulatorReads, FourPointsGiveTheirProfileValuesOfTheMoment)
{
    struct Moment {
        double seconds;
        float values[4];
    };
    // Constant 21.5, ramp 10 + 0.5 t, 50 + 5 sin(2 pi t / 60), ramp 100 - 0.25 t.
    const Moment moments[] = {{0.0, {21.5f, 10.0f, 50.0f, 100.0f}},
                              {15.0, {21.5f, 17.5f, 55.0f, 96.25f}},
                              {45.0, {21.5f, 32.5f, 45.0f, 88.75f}}};
    for (const Moment& moment : moments) {
        now = moment.seconds;
        for (unsigned i = 0; i < 4; ++i) {
            SCOPED_TRACE("t=" + std::to_string(moment.seconds) + " instance " +
                         std::to_string(kA + i));
            const auto reading = readPoint(transport, kA + i);
            ASSERT_EQ(1, reading.got) << reading.problem;
            EXPECT_FLOAT_EQ(moment.values[i], reading.value);
        }
    }
}

TEST_F(SimulatorReads, ProfileSetWhileRunningIsServed)
{
    simulator.setProfile(kA, PointProfile::ramp(-5.0, 2.0));
    const auto reading = readPoint(transport, kA);
    ASSERT_EQ(1, reading.got) << reading.problem;
    EXPECT_FLOAT_EQ(25.0f, reading.value);
}

TEST_F(SimulatorReads, WhatTheDeviceDoesNotServeGivesTheStandardError)
{
    struct Case {
        int objectType;
        unsigned instance;
        int property;
        unsigned arrayIndex;
        const char* problem;
    };
    const Case cases[] = {
        {0, BacnetSimulator::kLastInstance + 1, 85, kArrayAll, "error: object/unknown-object"},
        {1, kA, 85, kArrayAll, "error: object/unknown-object"},
        {0, kA, 28, kArrayAll, "error: property/unknown-property"},
        {0, kA, 85, 1, "error: property/property-is-not-an-array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const auto reading = readPoint(transport, c.instance, c.property, c.arrayIndex, c.objectType);
        EXPECT_EQ(0, reading.got);
        EXPECT_EQ(c.problem, reading.problem);
    }
}

struct FaultCase {
    const char* name;
    PointFault fault;
    const char* problem;  // the start of the expected problem text
};

const FaultCase kFaults[] = {
    {"NoAnswer", PointFault::of(PointFault::Kind::NoAnswer), "timeout: no answer within 300 ms"},
    {"DelayBeyondTheTimeout", PointFault::delayed(700ms), "timeout: no answer within 300 ms"},
    {"Error", PointFault::of(PointFault::Kind::Error), "error: device/operational-problem"},
    {"Reject", PointFault::of(PointFault::Kind::Reject), "reject: parameter-out-of-range"},
    {"Abort", PointFault::of(PointFault::Kind::Abort), "abort: out-of-resources"},
    {"WrongInvokeId", PointFault::of(PointFault::Kind::WrongInvokeId),
     "timeout: no answer within 300 ms, ignored 1 answer(s) with another invoke id"},
    {"Malformed", PointFault::of(PointFault::Kind::Malformed), "malformed answer: "},
    {"NonRealUnsigned", PointFault::nonReal(AppTag::Unsigned), "value is Unsigned, not REAL"},
    {"NonRealBoolean", PointFault::nonReal(AppTag::Boolean), "value is Boolean, not REAL"},
};

class SimulatorFaults : public SimulatorReads, public ::testing::WithParamInterface<FaultCase> {};

// The fault fails the read with its problem; once cleared, and with whatever
// the fault sent late already queued, the next read gets its own answer.
TEST_P(SimulatorFaults, FailTheReadAndTheNextReadAfterClearingSucceeds)
{
    simulator.setFault(kA, GetParam().fault);
    const auto failed = readPoint(transport, kA);
    EXPECT_EQ(0, failed.got);
    EXPECT_EQ(0u, failed.problem.rfind(GetParam().problem, 0)) << failed.problem;

    simulator.clearFaults();
    ASSERT_TRUE(simulator.waitForDelayedAnswers(3s));
    const auto next = readPoint(transport, kB);
    ASSERT_EQ(1, next.got) << next.problem;
    EXPECT_FLOAT_EQ(17.5f, next.value);
}

INSTANTIATE_TEST_SUITE_P(Transport, SimulatorFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A's late answer lands while the transport waits for B's delayed one.
TEST_F(SimulatorReads, LateAnswerArrivingDuringTheNextWaitIsNotTakenForIt)
{
    UdpBacnetTransport slow(simulator.endpoint(), 400ms);
    simulator.setFault(kA, PointFault::delayed(500ms));
    EXPECT_EQ(0, readPoint(slow, kA).got);

    simulator.setFault(kA, PointFault::none());
    simulator.setFault(kB, PointFault::delayed(250ms));
    const auto next = readPoint(slow, kB);
    ASSERT_EQ(1, next.got) << next.problem;
    EXPECT_FLOAT_EQ(17.5f, next.value);
}

TEST_F(SimulatorReads, AnswerFromAnotherSenderIsIgnored)
{
    simulator.setFault(kA, PointFault::delayed(100ms));
    std::string problem;
    ASSERT_EQ(1, transport.send(0, kA, 85, kArrayAll, problem));
    UdpSocket stray(kLoopbackAnyPort);
    stray.sendTo(encodeReadPropertyAck(transport.lastInvokeId(), {{0, kA}, 85, kArrayAll},
                                       ApplicationValue::ofReal(99.0f)),
                 transport.local());
    float value = 0.0f;
    ASSERT_EQ(1, transport.receive(value, problem)) << problem;
    EXPECT_FLOAT_EQ(21.5f, value);
}

// A silent peer (its port open, no answer) and a closed port (ICMP port
// unreachable) are told apart.
TEST(Transport, SilentPeerGivesATimeoutAndAClosedPortSaysNothingIsListening)
{
    UdpSocket silent(kLoopbackAnyPort);
    UdpBacnetTransport toSilent(silent.local(), 200ms);
    const auto timedOut = readPoint(toSilent, kA);
    EXPECT_EQ(0, timedOut.got);
    EXPECT_EQ("timeout: no answer within 200 ms", timedOut.problem);

    Endpoint closed;
    {
        UdpSocket probe(kLoopbackAnyPort);
        closed = probe.local();
    }
    UdpBacnetTransport toClosed(closed, 5s);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2; ++i) {
        const auto refused = readPoint(toClosed, kA);
        EXPECT_EQ(0, refused.got);
        EXPECT_EQ("nothing is listening at " + closed.text(), refused.problem);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// The peer starts listening on the closed port: the same transport reads it.
TEST(Transport, PortThatOpensLaterIsReadAfterARefusal)
{
    std::uint16_t port = 0;
    {
        UdpSocket probe(kLoopbackAnyPort);
        port = probe.local().port;
    }
    UdpBacnetTransport transport({0x7F000001, port}, 1s);
    EXPECT_EQ(0, readPoint(transport, kA).got);
    BacnetSimulator::Options options;
    options.port = port;
    BacnetSimulator simulator(options);
    const auto reading = readPoint(transport, kA);
    ASSERT_EQ(1, reading.got) << reading.problem;
    EXPECT_FLOAT_EQ(21.5f, reading.value);
}

// cancel() from another thread ends a receive that waits out a long APDU
// timeout at once, and every later receive too.
TEST(Transport, CancelFromAnotherThreadEndsTheWaitingReceiveAndEveryLaterOne)
{
    UdpSocket silent(kLoopbackAnyPort);
    UdpBacnetTransport transport(silent.local(), 60s);
    std::string problem;
    ASSERT_EQ(1, transport.send(0, kA, 85, kArrayAll, problem));
    std::thread canceller([&transport] {
        std::this_thread::sleep_for(100ms);
        transport.cancel();
        transport.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    float value = 0.0f;
    EXPECT_EQ(0, transport.receive(value, problem));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ("cancelled", problem);
    canceller.join();

    const auto later = readPoint(transport, kA);
    EXPECT_EQ(0, later.got);
    EXPECT_EQ("cancelled", later.problem);
    float unused = 0.0f;
    std::string notAwaiting;
    EXPECT_EQ(0, transport.receive(unused, notAwaiting));
    EXPECT_EQ("cancelled", notAwaiting);
}

// Seen from the peer: each request its own invoke id, one more than the
// last and wrapping after 255, all from one ephemeral port.
TEST(Transport, RequestsCarryConsecutiveInvokeIdsFromOneEphemeralPort)
{
    UdpSocket peer(kLoopbackAnyPort);
    UdpBacnetTransport transport(peer.local(), 200ms);
    EXPECT_NE(kDefaultPort, transport.local().port);
    int previous = -1;
    std::string problem;
    for (int i = 0; i < 260; ++i) {
        ASSERT_EQ(1, transport.send(0, kA, 85, kArrayAll, problem));
        auto datagram = peer.receive(2s);
        ASSERT_TRUE(datagram);
        EXPECT_EQ(transport.local(), datagram->sender);
        const auto request = decodeRequest(datagram->bytes.data(), datagram->bytes.size());
        ASSERT_EQ(IncomingRequest::Status::ReadProperty, request.status);
        EXPECT_EQ(transport.lastInvokeId(), request.invokeId);
        if (previous >= 0) {
            EXPECT_EQ((previous + 1) % 256, request.invokeId);
        }
        previous = request.invokeId;
    }
}

// A peer played by the test: it answers each request with the value asked
// for, after whatever it was told to send first.
class PlayedPeer {
public:
    PlayedPeer() : transport(socket.local(), 200ms) {}

    void burst(std::size_t datagrams)
    {
        for (std::size_t i = 0; i < datagrams; ++i) socket.sendTo({0x81}, transport.local());
    }

    // One read of analog-input kA that the peer answers (or leaves
    // unanswered); the transport's problem, empty when it read 21.5.
    std::string read(bool answer = true)
    {
        std::string problem;
        if (transport.send(0, kA, 85, kArrayAll, problem) != 1) return "not sent";
        const auto request = socket.receive(2s);
        if (!request) return "request not seen";
        if (answer)
            socket.sendTo(encodeReadPropertyAck(transport.lastInvokeId(), {{0, kA}, 85, kArrayAll},
                                                ApplicationValue::ofReal(21.5f)),
                          request->sender);
        float value = 0.0f;
        if (transport.receive(value, problem) == 1 && value == 21.5f) return std::string();
        return problem.empty() ? "wrong value" : problem;
    }

    UdpSocket socket{kLoopbackAnyPort};
    UdpBacnetTransport transport;
};

// Datagrams from the peer's address that carry no readable invoke id match
// no request: they are passed over, and the reads after them succeed.
TEST(Transport, BurstOfShortDatagramsFailsNoReadAfterIt)
{
    PlayedPeer peer;
    peer.burst(12);
    int failed = 0;
    for (int pass = 0; pass < 12; ++pass) {
        const std::string problem = peer.read();
        if (!problem.empty()) {
            ++failed;
            ADD_FAILURE() << "read " << pass << ": " << problem;
        }
    }
    EXPECT_EQ(0, failed) << "reads failed after a burst of 12 one-octet datagrams";
}

// A read that times out after such datagrams says how many it passed over.
TEST(Transport, TimeoutAfterShortDatagramsCountsThem)
{
    PlayedPeer peer;
    peer.burst(3);
    EXPECT_EQ("timeout: no answer within 200 ms, passed over 3 datagram(s) without a readable "
              "invoke id (malformed answer: shorter than a BVLC header)",
              peer.read(false));
}

TEST(Transport, ObjectIdentifierOutOfRangeIsNotSent)
{
    UdpSocket peer(kLoopbackAnyPort);
    UdpBacnetTransport transport(peer.local(), 200ms);
    std::string problem;
    EXPECT_EQ(0, transport.send(0, 0x400000, 85, kArrayAll, problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_FALSE(peer.receive(50ms));
}

// The kernel refuses a datagram to the limited broadcast address from a
// socket without SO_BROADCAST: the send says so, in the system's words.
TEST(Transport, ASendTheKernelRefusesSaysWhy)
{
    UdpBacnetTransport transport(parseEndpoint("255.255.255.255:47808"), 200ms);
    std::string problem;
    EXPECT_EQ(0, transport.send(0, kA, 85, kArrayAll, problem));
    EXPECT_EQ("Permission denied", problem);
    float value = 0.0f;
    EXPECT_EQ(0, transport.receive(value, problem));
    EXPECT_EQ("no request awaiting an answer", problem);
}

}  // namespace
