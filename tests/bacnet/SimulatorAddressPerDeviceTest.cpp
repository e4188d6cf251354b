// The simulator with every device at a loopback address of its own, all on
// one port and socket: who answers, from where, and what two of them do.

#include <future>

#include <gtest/gtest.h>

#include "Loopback.h"
#include "bacnet/client_codec.h"
#include "bacnet/udp_bacnet_transport.h"

using namespace bacnet;
using namespace std::chrono_literals;

namespace {

// Options for the given number of devices, with a clock stopped at 0 so that readings do not
// depend on when a test asks.
BacnetSimulator::Options addressPerDevice(unsigned int devices)
{
    BacnetSimulator::Options options;
    options.addressPerDevice = true;
    options.devices = devices;
    options.clock = [] { return 0.0; };
    return options;
}

// One ReadProperty of the first point's present-value from an unconnected
// socket: the answer and where it came from, or nothing within 300 ms.
std::optional<Datagram> askFrom(UdpSocket& client, const Endpoint& to)
{
    ReadPropertyRequest request;
    request.object = {kObjectAnalogInput, BacnetSimulator::kFirstInstance};
    client.sendTo(encodeReadPropertyRequest(7, request), to);
    return client.receive(300ms);
}

TEST(BacnetSimulatorAddressPerDevice, EachDeviceAnswersFromItsOwnAddressOnTheOnePort)
{
    BacnetSimulator simulator(addressPerDevice(3));
    // The fault belongs to one device and one point. The loop below shows that the same point
    // still answers on devices 0 and 2, and that device 1 still answers for its first point.
    simulator.setFault(1, BacnetSimulator::kFirstInstance + 1, PointFault::of(PointFault::Kind::Abort));
    const std::uint16_t port = simulator.port();
    EXPECT_NE(kDefaultPort, port);
    for (std::size_t device = 0; device < 3; ++device) {
        SCOPED_TRACE(device);
        EXPECT_EQ((Endpoint{0x7F000001u + static_cast<std::uint32_t>(device), port}), simulator.endpoint(device));
        const auto local = simulator.clientEndpoint(device);
        ASSERT_TRUE(local);
        // Each device has a matching client address, a fixed offset above its own and on the same
        // port. The transport binds to it, and local() must report it unchanged.
        EXPECT_EQ((Endpoint{simulator.endpoint(device).address + BacnetSimulator::kClientAddressOffset, port}),
                  *local);
        UdpBacnetTransport transport(simulator.endpoint(device), 1000ms, *local);
        EXPECT_EQ(*local, transport.local());
        const auto first = bacnettest::readPoint(transport, BacnetSimulator::kFirstInstance);
        EXPECT_EQ(1, first.got) << first.problem;
        // The first point reads 21.5 on device 0 and one more on each following device, so an
        // answer from the wrong device shows up as a wrong value.
        EXPECT_FLOAT_EQ(21.5f + device, first.value);
        const auto second = bacnettest::readPoint(transport, BacnetSimulator::kFirstInstance + 1);
        EXPECT_EQ(device == 1 ? 0 : 1, second.got) << second.problem;
    }

    // Port 0 lets the system choose a free port. This client sits outside the simulator's client
    // addresses and must be answered as well.
    UdpSocket client(Endpoint{0x7F000001, 0});
    const auto answer = askFrom(client, simulator.endpoint(2));
    ASSERT_TRUE(answer);
    EXPECT_EQ(simulator.endpoint(2), answer->sender);
    // No device at the next address: nothing answers there.
    EXPECT_FALSE(askFrom(client, {simulator.endpoint(2).address + 1, port}));
}

TEST(BacnetSimulatorAddressPerDevice, DelayedAnswersComeLateAndDoNotHoldUpTheStop)
{
    // Held by pointer so that the test can destroy the simulator itself and time how long that
    // takes.
    auto simulator = std::make_unique<BacnetSimulator>(addressPerDevice(2));
    simulator->setFault(0, BacnetSimulator::kFirstInstance, PointFault::delayed(200ms));
    UdpBacnetTransport late(simulator->endpoint(0), 2000ms, simulator->clientEndpoint(0));
    // Taken before the request goes out, so the measured time cannot fall short of the 200 ms
    // delay.
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(1, bacnettest::readPoint(late, BacnetSimulator::kFirstInstance).got);
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 200ms);
    EXPECT_TRUE(simulator->waitForDelayedAnswers(1s));

    simulator->setFault(0, BacnetSimulator::kFirstInstance, PointFault::delayed(60s));
    // The client gives up after 100 ms, which leaves an answer due in 60 s still pending when the
    // simulator is destroyed.
    UdpBacnetTransport waiting(simulator->endpoint(0), 100ms, simulator->clientEndpoint(0));
    EXPECT_EQ(0, bacnettest::readPoint(waiting, BacnetSimulator::kFirstInstance).got);
    // Destruction runs on another thread so that it can be given a limit. Waiting out the pending
    // answer would take about a minute and miss the 5 s. The future's destructor still blocks
    // until the reset is done, so the captured pointer outlives its use.
    auto stopped = std::async(std::launch::async, [&] { simulator.reset(); });
    EXPECT_EQ(std::future_status::ready, stopped.wait_for(5s));
}

// Two runs on one machine: each simulator takes a port of its own, and the
// clients of one never receive the other's answers.
TEST(BacnetSimulatorAddressPerDevice, TwoSimulatorsTakeTwoPorts)
{
    BacnetSimulator first(addressPerDevice(2));
    BacnetSimulator other(addressPerDevice(2));
    // Gives the two simulators different values for the same point: device 1 reads 21.5 + 1 = 22.5
    // on the first and 99 on the other. A crossed answer would therefore fail the comparison.
    other.setProfile(BacnetSimulator::kFirstInstance, PointProfile::constant(99.0));
    EXPECT_NE(first.port(), other.port());
    for (BacnetSimulator* simulator : {&first, &other}) {
        UdpBacnetTransport transport(simulator->endpoint(1), 1000ms, simulator->clientEndpoint(1));
        const auto reading = bacnettest::readPoint(transport, BacnetSimulator::kFirstInstance);
        EXPECT_EQ(1, reading.got) << reading.problem;
        EXPECT_FLOAT_EQ(simulator == &first ? 22.5f : 99.0f, reading.value);
    }
}

TEST(BacnetSimulatorAddressPerDevice, AddressesOutsideLoopbackAreRefused)
{
    for (const auto& [address, devices] :
         std::vector<std::pair<std::string, unsigned int>>{{"10.0.0.1", 1}, {"127.191.255.255", 2}}) {
        SCOPED_TRACE(address);
        auto options = addressPerDevice(devices);
        options.bindAddress = address;
        // The braces matter: with parentheses the statement would declare a new variable named
        // options instead of constructing a simulator from the existing one.
        EXPECT_THROW(BacnetSimulator{options}, std::invalid_argument);
    }
}

}  // namespace
