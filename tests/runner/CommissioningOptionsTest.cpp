// Where ktohost's commissioning options send Who-Is, what they refuse
// before anything is sent, and --peer device:INSTANCE resolved against a
// simulator on loopback.

#include <gtest/gtest.h>

#include "bacnet/bacnet_simulator.h"
#include "commissioning/commissioning.h"

using namespace ktohost;

namespace {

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

TEST(CommissioningOptions, WhoIsGoesWhereTheOptionsSay)
{
    const struct {
        const char* name;
        DiscoverRequest request;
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
    };
    for (const auto& c : cases) EXPECT_EQ(c.targets, targets(discoveryOptions(c.request))) << c.name;
}

TEST(CommissioningOptions, RefusesWhatCannotBeSent)
{
    const struct {
        DiscoverRequest request;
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
    };
    for (const auto& c : cases) {
        try {
            discoveryOptions(c.request);
            ADD_FAILURE() << "accepted, expected: " << c.error;
        } catch (const CommissioningUsageError& error) {
            EXPECT_EQ(c.error, std::string(error.what()));
        }
    }
}

TEST(CommissioningOptions, PeerDeviceInstanceResolvesOrNamesTheDeviceAndWhereItAsked)
{
    bacnet::BacnetSimulator simulator;
    const std::string broadcast = "127.255.255.255:" + std::to_string(simulator.port());
    const DiscoverRequest request{"127.0.0.1", broadcast, {}, 500, "", "", 60};

    EXPECT_EQ(simulator.endpoint(), resolvePeer("device:3000000", request));
    EXPECT_EQ((bacnet::Endpoint{0x7F000001, 40000}), resolvePeer("127.0.0.1:40000", request));
    try {
        resolvePeer("device:3000001", request);
        ADD_FAILURE() << "device 3000001 resolved";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ("--peer device:3000001: device 3000001: no I-Am within 500 ms (Who-Is broadcast "
                  "to " + broadcast + " on lo, from 127.0.0.1 on lo)",
                  std::string(error.what()));
    }
}

}  // namespace
