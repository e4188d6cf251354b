// Resolving a device instance to its address over loopback: one simulator
// is asked by broadcast to 127.255.255.255 on its port, a second one, with
// the same instance, by unicast, as a device that answers a forged I-Am
// would be heard. The resolution takes an address only when one answered
// or --prefer names one that did; it ends soon after the first answer, and
// at once on a stop.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/udp_socket.h"
#include "commissioning/resolution.h"

using namespace ktohost;
using namespace std::chrono_literals;
using bacnet::BacnetSimulator;
using bacnet::Endpoint;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kLoopbackBroadcast = 0x7FFFFFFF;
// Far above the settle window and the 20 s timeout's share that a working
// resolution takes; only a resolution that waits out its timeout reaches it.
constexpr auto kHungBound = 10s;

BacnetSimulator::Options withInstance(std::uint32_t instance)
{
    BacnetSimulator::Options options;
    options.device.instance = instance;
    return options;
}

DiscoveryOptions asking(const BacnetSimulator& byBroadcast, std::vector<Endpoint> peers,
                        std::chrono::milliseconds timeout = 1000ms)
{
    DiscoveryOptions options;
    options.broadcastTo = {{kLoopbackBroadcast, byBroadcast.port()}};
    options.peers = std::move(peers);
    options.timeout = timeout;
    return options;
}

std::string outcome(std::uint32_t instance, const DiscoveryOptions& options,
                    const std::optional<Endpoint>& prefer)
{
    try {
        return resolveDevice(instance, options, prefer).text();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

TEST(Resolution, TakesTheOneAnswerOrNamesEveryAddressThatAnswered)
{
    BacnetSimulator first(withInstance(3000000));
    BacnetSimulator twin(withInstance(3000000));
    BacnetSimulator other(withInstance(3000001));
    const std::string a = first.endpoint().text();
    const std::string b = twin.endpoint().text();
    const std::string broadcast = "127.255.255.255:" + std::to_string(first.port());
    const Endpoint nowhere{0x7F000001, 9};

    const struct {
        const char* name;
        std::uint32_t instance;
        DiscoveryOptions options;
        std::optional<Endpoint> prefer;
        std::string outcome;
    } cases[] = {
        {"one answer", 3000000, asking(first, {other.endpoint()}), std::nullopt, a},
        {"one answer by unicast", 3000001, asking(first, {other.endpoint()}), std::nullopt,
         other.endpoint().text()},
        {"two addresses answer", 3000000, asking(first, {twin.endpoint()}), std::nullopt,
         "device 3000000 answered from 2 addresses: " + std::min(a, b) + ", " + std::max(a, b) +
             "; an I-Am does not prove who sent it: check the devices, or choose one with "
             "--prefer ADDR"},
        {"two answer, --prefer names one of them", 3000000, asking(first, {twin.endpoint()}),
         twin.endpoint(), b},
        {"--prefer names one that did not answer", 3000000, asking(first, {}), nowhere,
         "device 3000000 answered from " + a + ", not from --prefer 127.0.0.1:9"},
        {"no answer", 3000002, asking(first, {other.endpoint()}, 300ms), std::nullopt,
         "device 3000002: no I-Am within 300 ms (Who-Is broadcast to " + broadcast +
             " on lo, unicast to " + other.endpoint().text() + " on lo, from 127.0.0.1 on lo)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.outcome, outcome(c.instance, c.options, c.prefer)) << c.name;
}

TEST(Resolution, EndsSoonAfterTheAnswerNotAtTheTimeout)
{
    BacnetSimulator device(withInstance(3000000));
    const auto start = Clock::now();
    EXPECT_EQ(device.endpoint(), resolveDevice(3000000, asking(device, {}, 20000ms)));
    EXPECT_LT(Clock::now() - start, kHungBound);
}

TEST(Resolution, AStopEndsItAtOnce)
{
    BacnetSimulator device(withInstance(3000000));
    std::atomic<bool> stop{false};
    DiscoveryOptions options = asking(device, {}, 20000ms);
    options.stopRequested = [&stop] { return stop.load(); };
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(200ms);
        stop = true;
    });
    const auto start = Clock::now();
    EXPECT_THROW(resolveDevice(3000009, options), ResolutionStopped);
    const auto took = Clock::now() - start;
    stopper.join();
    EXPECT_LT(took, kHungBound);
}

}  // namespace
