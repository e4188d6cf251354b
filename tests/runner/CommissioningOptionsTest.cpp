// Where ktohost's commissioning options send Who-Is, what they refuse
// before anything is sent, and --peer device:INSTANCE resolved against a
// simulator on loopback.

#include <gtest/gtest.h>

#include "bacnet/bacnet_simulator.h"
#include "commissioning/commissioning.h"

using namespace ktohost;

namespace {

// Renders the options as one string in a fixed order: BBMD, broadcasts, unicasts, range. Absent
// parts add nothing, so comparing the whole string also catches a target that should not be there.
// All parts but the range end in "; ", which is why an expected text without a range ends in a
// blank.
std::string targets(const DiscoveryOptions& options)
{
    std::string text;
    if (options.foreign)
        text += "BBMD " + options.foreign->bbmd.text() + " for " +
                std::to_string(options.foreign->timeToLive.count()) + " s; ";
    for (const auto& to : options.broadcastTo) text += "broadcast " + to.text() + "; ";
    for (const auto& to : options.peers) text += "unicast " + to.text() + "; ";
    if (options.range)
        text += "range " + std::to_string(options.range->low) + ".." +
                std::to_string(options.range->high);
    return text;
}

// A DiscoverRequest of the options a case names, in command-line order.
struct Request {
    // The arguments are positional, and prefer and bbmd are neighbouring strings, so a parameter
    // inserted between them would shift the tables' values without a compile error. New options
    // belong at the end with a default, as range and expectUnits are: the rows that stop at the
    // time to live, 60, then stay as they are.
    Request(std::string bind, std::string broadcast = "", std::vector<std::string> peers = {},
            unsigned int timeoutMs = 3000, std::string prefer = "", std::string bbmd = "",
            unsigned int bbmdTimeToLive = 60, std::string range = "",
            std::vector<std::string> expectUnits = {})
    {
        request.bind = std::move(bind);
        request.broadcast = std::move(broadcast);
        request.peers = std::move(peers);
        request.timeoutMs = timeoutMs;
        request.prefer = std::move(prefer);
        request.bbmd = std::move(bbmd);
        request.bbmdTimeToLive = bbmdTimeToLive;
        request.range = std::move(range);
        request.expectUnits = std::move(expectUnits);
    }
    // Implicit, so that a case goes straight into discoveryOptions or resolvePeer. It hands out a
    // copy and leaves the table's request untouched.
    operator DiscoverRequest() const { return request; }

    DiscoverRequest request;
};

TEST(CommissioningOptions, WhoIsGoesWhereTheOptionsSay)
{
    // One row per way of giving a destination. A device instance turns into a range whose low and
    // high are equal, so device:17 is expected as 17..17, and it adds no unicast target. The port
    // is 47808 unless the address names one.
    const struct {
        const char* name;
        Request request;
        const char* targets;
    } cases[] = {
        {"bind: its interface's broadcast on 47808", {"127.0.0.1", "", {}, 3000, "", "", 60},
         "broadcast 127.255.255.255:47808; "},
        {"broadcast without port", {"", "127.255.255.255", {}, 3000, "", "", 60},
         "broadcast 127.255.255.255:47808; "},
        {"broadcast with port", {"127.0.0.1", "127.255.255.255:40000", {}, 3000, "", "", 60},
         "broadcast 127.255.255.255:40000; "},
        {"peers alone: unicast only", {"127.0.0.1", "", {"127.0.0.1:40001", "127.0.0.2:40002"}, 3000, "", "", 60},
         "unicast 127.0.0.1:40001; unicast 127.0.0.2:40002; "},
        {"a device instance: broadcast limited to it", {"127.0.0.1", "", {"device:3000000"}, 3000, "", "", 60},
         "broadcast 127.255.255.255:47808; range 3000000..3000000"},
        {"instance at the top of the range", {"", "127.255.255.255", {"device:4194303"}, 3000, "", "", 60},
         "broadcast 127.255.255.255:47808; range 4194303..4194303"},
        {"a BBMD alone: distributed, no broadcast", {"", "", {"device:17"}, 3000, "", "127.0.0.1:47809", 90},
         "BBMD 127.0.0.1:47809 for 90 s; range 17..17"},
        {"a range", {"127.0.0.1", "", {}, 3000, "", "", 60, "10-2000"},
         "broadcast 127.255.255.255:47808; range 10..2000"},
        {"a range of one", {"127.0.0.1", "", {}, 3000, "", "", 60, "0-0"},
         "broadcast 127.255.255.255:47808; range 0..0"},
    };
    // One side is a std::string, so this compares characters and not pointers. EXPECT lets the
    // remaining rows run after a mismatch, and the name tells which row it was.
    for (const auto& c : cases) EXPECT_EQ(c.targets, targets(discoveryOptions(c.request))) << c.name;
}

// The probe's units unless --expect-units changes them, by name, number or "any".
TEST(CommissioningOptions, ExpectsTheProbesUnitsUnlessToldOtherwise)
{
    // Point instance to units number: 62 is degrees-celsius, 98 percent and 29
    // percent-relative-humidity. A request without expectUnits must give exactly this map.
    const std::map<std::uint32_t, std::uint32_t> probe = {
        {3000367, 62}, {3000368, 98}, {3000369, 29}, {3000370, 98}};
    EXPECT_EQ(probe, discoveryOptions(Request{"127.0.0.1"}).expectedUnits);
    // One change in each accepted form: a units name, a number, and "any".
    const Request changed{"127.0.0.1", "", {}, 3000, "", "", 60, "",
                          {"3000367=degrees-fahrenheit", "3000368=95", "3000369=any"}};
    // The name becomes its number, 64, and 95 is taken as given. "any" removes the entry for
    // 3000369 instead of storing a special value, so no units are expected there. 3000370 was not
    // named and keeps 98.
    const std::map<std::uint32_t, std::uint32_t> expected = {{3000367, 64}, {3000368, 95}, {3000370, 98}};
    EXPECT_EQ(expected, discoveryOptions(changed).expectedUnits);
}

TEST(CommissioningOptions, RefusesWhatCannotBeSent)
{
    // Each row breaks one rule and gives the whole message, which starts with the option and value
    // at fault where there is one. Limits are tried one step outside: instances end at 4194303,
    // which is 2^22 - 1, so 4194304 is refused. A port may be left out of --broadcast, but not out
    // of --bbmd, --peer or --prefer.
    const struct {
        Request request;
        const char* error;
    } cases[] = {
        {{"", "", {}, 3000, "", "", 60},
         "Who-Is needs somewhere to go: --bind ADDR (broadcast on its interface), "
         "--broadcast ADDR[:PORT], --bbmd HOST:PORT or --peer HOST:PORT"},
        {{"", "", {"device:17"}, 3000, "", "", 60},
         "--peer device:17: its Who-Is needs --bind ADDR (broadcast on its interface), "
         "--broadcast ADDR[:PORT] or --bbmd HOST:PORT"},
        {{"", "", {"127.0.0.1:47808/5:01"}, 3000, "", "", 60},
         "--peer 127.0.0.1:47808/5:01: a Who-Is goes to a router's HOST:PORT, which asks its "
         "networks; the routed address is for a run"},
        {{"127.0.0.1", "", {"device:1"}, 3000, "127.0.0.1:47808/5:1", "", 60},
         "--prefer 127.0.0.1:47808/5:1: address \"127.0.0.1:47808/5:1\": MAC \"1\" is not 1..7 "
         "octets of two hex digits each"},
        {{"", "", {"device:1"}, 3000, "", "127.0.0.1", 60},
         "--bbmd 127.0.0.1: address \"127.0.0.1\" is not HOST:PORT"},
        {{"127.0.0.1", "", {"device:4194304"}, 3000, "", "", 60},
         "--peer device:4194304: the device instance must be in 0..4194303"},
        {{"127.0.0.1", "", {"device:"}, 3000, "", "", 60},
         "--peer device:: the device instance must be in 0..4194303"},
        {{"127.0.0.1", "", {"device:12ab"}, 3000, "", "", 60},
         "--peer device:12ab: the device instance must be in 0..4194303"},
        {{"127.0.0.1", "", {"127.0.0.1"}, 3000, "", "", 60},
         "--peer 127.0.0.1: address \"127.0.0.1\" is not HOST:PORT"},
        {{"127.0.0.1", "127.255.255.255:0", {}, 3000, "", "", 60},
         "--broadcast 127.255.255.255:0: address \"127.255.255.255:0\" has port outside 1..65535"},
        {{"127.0.0.1", "", {"device:1", "device:2"}, 3000, "", "", 60},
         "--peer device:2: only one device:INSTANCE at a time"},
        {{"127.0.0.1", "", {"127.0.0.1:40001"}, 3000, "127.0.0.1:40001", "", 60},
         "--prefer 127.0.0.1:40001: goes with --peer device:INSTANCE"},
        {{"127.0.0.1", "", {"device:1"}, 3000, "127.0.0.1", "", 60},
         "--prefer 127.0.0.1: address \"127.0.0.1\" is not HOST:PORT"},
        {{"127.0.0.1", "", {}, 3000, "", "", 60, "20-10"}, "--range 20-10: LOW is above HIGH"},
        {{"127.0.0.1", "", {}, 3000, "", "", 60, "5"}, "--range 5: LOW-HIGH, each in 0..4194303"},
        {{"127.0.0.1", "", {}, 3000, "", "", 60, "0-4194304"},
         "--range 0-4194304: LOW-HIGH, each in 0..4194303"},
        {{"127.0.0.1", "", {}, 3000, "", "", 60, "-9"}, "--range -9: LOW-HIGH, each in 0..4194303"},
        {{"127.0.0.1", "", {"device:1"}, 3000, "", "", 60, "1-9"},
         "--range 1-9: goes not with --peer device:INSTANCE"},
        {{"127.0.0.1", "", {}, 3000, "", "", 60, "", {"3000371=percent"}},
         "--expect-units 3000371=percent: INSTANCE=UNITS, INSTANCE one of 3000367..3000370"},
        {{"127.0.0.1", "", {}, 3000, "", "", 60, "", {"3000367=furlongs"}},
         "--expect-units 3000367=furlongs: UNITS must be a BACnet units name (degrees-celsius), "
         "a number 0..65535 or any"},
    };
    for (const auto& c : cases) {
        try {
            // The result is dropped because the exception is what counts. If nothing is thrown,
            // the next line records a failure and the loop goes on to the next row. Another
            // exception type is not caught here and would end the test.
            discoveryOptions(DiscoverRequest(c.request));
            ADD_FAILURE() << "accepted, expected: " << c.error;
        } catch (const CommissioningUsageError& error) {
            EXPECT_EQ(c.error, std::string(error.what()));
        }
    }
}

TEST(CommissioningOptions, PeerDeviceInstanceResolvesOrNamesTheDeviceAndWhereItAsked)
{
    // Runs with its default options; the lookup below relies on its device instance being 3000000.
    bacnet::BacnetSimulator simulator;
    // The broadcast has to name the simulator's own port, since one sent to 47808 would not reach
    // it on another port.
    const std::string broadcast = "127.255.255.255:" + std::to_string(simulator.port());
    // The 500 ms bound how long the unanswered lookup below takes, and they reappear in its
    // message.
    const DiscoverRequest request = Request{"127.0.0.1", broadcast, {}, 500};

    EXPECT_EQ(simulator.endpoint(), resolvePeer("device:3000000", request));
    // A HOST:PORT comes back as the endpoint it spells, 0x7F000001 being 127.0.0.1. The test sets
    // up no device on port 40000, so the result cannot depend on an answer.
    EXPECT_EQ((bacnet::Endpoint{0x7F000001, 40000}), resolvePeer("127.0.0.1:40000", request));
    try {
        // The simulator hears this Who-Is too, but has another instance, so the lookup has to run
        // into its timeout.
        resolvePeer("device:3000001", request);
        ADD_FAILURE() << "device 3000001 resolved";
    } catch (const std::runtime_error& error) {
        // The message names the interface, so the test needs a loopback interface called lo.
        EXPECT_EQ("--peer device:3000001: device 3000001: no I-Am within 500 ms (Who-Is broadcast "
                  "to " + broadcast + " on lo, from 127.0.0.1 on lo)",
                  std::string(error.what()));
    }
}

}  // namespace
