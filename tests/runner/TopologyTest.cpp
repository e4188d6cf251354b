// Sites of more than one network, played by ktosim on loopback ports (a
// broadcast reaches one port only, so each port is a B/IP network of its
// own): devices forwarded by BBMDs, behind routers, heard by two paths, and
// BBMDs that refuse or do not answer. For each: the addresses --discover
// prints in its table and its JSON, a run that finds its device by Who-Is
// and reads it, and what ktosim's journal shows of the requests it routed.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "RunnerRun.h"
#include "bacnet/device_address.h"
#include "bacnet/udp_socket.h"
#include "support/TempWorkDir.h"

using namespace std::chrono_literals;
using runnertest::RunnerRun;

namespace {

struct Found {
    unsigned int instance;
    std::string address;
    std::vector<std::string> paths;
};

struct Topology {
    const char* name;
    // ktosim command lines; "{N}" stands for the test's Nth free port.
    std::vector<std::vector<std::string>> simulators;
    // What --discover and the run get to find the devices.
    std::vector<std::string> discover;
    std::vector<Found> found;
    // The run: its --peer and where it asks, the address it must read, and
    // a line part that ktosim's journal must show once it read.
    std::vector<std::string> run;
    std::string runAddress;
    std::string journal;
    // For a registration that fails: what ktohost says, in discovery and run.
    std::string failure;
};

const char* const kDirect = "direct";
const char* const kForwardedByFirstBbmd = "forwarded by BBMD 127.0.0.1:{1}";

const Topology kTopologies[] = {
    {"Local",
     {{"--port", "{0}", "--device-instance", "10"}},
     {"--broadcast", "127.255.255.255:{0}"},
     {{10, "127.0.0.1:{0}", {kDirect}}},
     {"--peer", "device:10", "--broadcast", "127.255.255.255:{0}"},
     "127.0.0.1:{0}",
     "",
     ""},
    // Two subnets, each with its BBMD, each in the other's table: the
    // foreign device hears both devices at their own addresses.
    {"Forwarded",
     {{"--port", "{0}", "--device-instance", "20", "--bbmd", "127.0.0.1:{1}", "--bdt", "127.0.0.1:{3}"},
      {"--port", "{2}", "--device-instance", "21", "--bbmd", "127.0.0.1:{3}", "--bdt", "127.0.0.1:{1}"}},
     {"--bbmd", "127.0.0.1:{1}"},
     {{20, "127.0.0.1:{0}", {kForwardedByFirstBbmd}}, {21, "127.0.0.1:{2}", {kForwardedByFirstBbmd}}},
     {"--peer", "device:21", "--bbmd", "127.0.0.1:{1}", "--bbmd-ttl", "30"},
     "127.0.0.1:{2}",
     "BBMD 127.0.0.1:{3}: forwarded Who-Is of 127.0.0.1:",
     ""},
    {"BothPaths",
     {{"--port", "{0}", "--device-instance", "30", "--bbmd", "127.0.0.1:{1}"}},
     {"--broadcast", "127.255.255.255:{0}", "--bbmd", "127.0.0.1:{1}"},
     {{30, "127.0.0.1:{0}", {kDirect, kForwardedByFirstBbmd}}},
     {"--peer", "device:30", "--broadcast", "127.255.255.255:{0}", "--bbmd", "127.0.0.1:{1}"},
     "127.0.0.1:{0}",
     "BBMD 127.0.0.1:{1}: deleted foreign device 127.0.0.1:",
     ""},
    {"Routed",
     {{"--port", "{0}", "--device-instance", "40", "--devices", "2", "--route", "5"}},
     {"--broadcast", "127.255.255.255:{0}"},
     {{40, "127.0.0.1:{0}/5:01", {kDirect}}, {41, "127.0.0.1:{0}/5:02", {kDirect}}},
     {"--peer", "device:41", "--broadcast", "127.255.255.255:{0}"},
     "127.0.0.1:{0}/5:02",
     "DNET 5 DADR 02: ReadProperty 0:3000367 property 85 from 127.0.0.1:",
     ""},
    {"TwoRouters",
     {{"--port", "{0}", "--device-instance", "50", "--route", "5"},
      {"--port", "{1}", "--device-instance", "51", "--route", "6"}},
     {"--peer", "127.0.0.1:{0}", "--peer", "127.0.0.1:{1}"},
     {{50, "127.0.0.1:{0}/5:01", {kDirect}}, {51, "127.0.0.1:{1}/6:01", {kDirect}}},
     {"--peer", "device:51", "--broadcast", "127.255.255.255:{1}"},
     "127.0.0.1:{1}/6:01",
     "DNET 6 DADR 01: ReadProperty 0:3000370 property 85 from 127.0.0.1:",
     ""},
    {"RefusedRegistration",
     {{"--port", "{0}", "--device-instance", "60", "--bbmd", "127.0.0.1:{1}", "--refuse-foreign"}},
     {"--bbmd", "127.0.0.1:{1}"},
     {},
     {"--peer", "device:60", "--bbmd", "127.0.0.1:{1}"},
     "",
     "BBMD 127.0.0.1:{1}: refused foreign device 127.0.0.1:",
     "BBMD 127.0.0.1:{1} refused registration (NAK 0x0030)"},
    // A device's port is no BBMD: it passes BVLC messages over in silence.
    {"SilentBbmd",
     {{"--port", "{0}", "--device-instance", "70"}},
     {"--bbmd", "127.0.0.1:{0}"},
     {},
     {"--peer", "device:70", "--bbmd", "127.0.0.1:{0}"},
     "",
     "",
     "BBMD 127.0.0.1:{0}: no BVLC-Result within 3 s: not a BBMD, or foreign devices are not "
     "accepted"},
};

// n loopback ports where nothing listens, each different.
std::vector<std::uint16_t> FreePorts(std::size_t n)
{
    std::vector<std::uint16_t> ports;
    for (std::uint16_t port = runnertest::FreeFixedPort(); ports.size() < n && port > 1024; --port) {
        try {
            bacnet::UdpSocket probe({0x7F000001u, port});
            ports.push_back(port);
        } catch (const std::system_error&) {
        }
    }
    return ports;
}

std::string WithPorts(std::string text, const std::vector<std::uint16_t>& ports)
{
    for (std::size_t index = 0; index < ports.size(); ++index) {
        const std::string mark = "{" + std::to_string(index) + "}";
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), std::to_string(ports[index]));
    }
    return text;
}

std::vector<std::string> WithPorts(std::vector<std::string> args, const std::vector<std::uint16_t>& ports)
{
    for (std::string& arg : args) arg = WithPorts(arg, ports);
    return args;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A simulator of the topology, with the journal lines it printed so far.
struct Simulator {
    std::unique_ptr<ktohost::ChildProcess> process;
    std::vector<std::string> lines;

    void readFor(std::chrono::milliseconds wait)
    {
        while (auto line = process->readLine(wait)) lines.push_back(*line);
    }
    bool shows(const std::string& part) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
};

// A row by its name in test output.
void PrintTo(const Topology& topology, std::ostream* out)
{
    *out << topology.name;
}

class TopologyTest : public ::testing::TestWithParam<Topology> {};

TEST_P(TopologyTest, DiscoveryNamesTrueAddressesAndARunReadsItsDevice)
{
    const Topology& topology = GetParam();
    const auto ports = FreePorts(4);
    ASSERT_EQ(4u, ports.size());
    const auto p = [&](const std::string& text) { return WithPorts(text, ports); };

    std::vector<Simulator> simulators;
    for (const auto& args : topology.simulators) {
        Simulator simulator;
        simulator.process = std::make_unique<ktohost::ChildProcess>(
            Concat({KTOSIM_PATH, "--journal"}, WithPorts(args, ports)));
        // Its last start-up line: the BBMD's, else the last device's.
        const bool bbmd = std::find(args.begin(), args.end(), "--bbmd") != args.end();
        const bool two = std::find(args.begin(), args.end(), "--devices") != args.end();
        std::size_t serving = 0;
        while (auto line = simulator.process->readLine(10s)) {
            simulator.lines.push_back(*line);
            if (line->rfind("ktosim: serving on", 0) == 0) ++serving;
            if (bbmd ? line->rfind("ktosim: BBMD on", 0) == 0 : serving == (two ? 2u : 1u)) break;
        }
        ASSERT_FALSE(simulator.lines.empty()) << "ktosim did not start";
        simulators.push_back(std::move(simulator));
    }
    testsupport::TempWorkDir dir;
    const std::string errors = dir.path() + "/stderr.txt";
    const std::vector<std::string> discover =
        Concat({"--discover", "--timeout", "700", "--apdu-timeout", "1000"},
               WithPorts(topology.discover, ports));

    // The JSON: each device at its address, routed ones with network, MAC and router.
    RunnerRun json(Concat(discover, {"--json"}), errors);
    ASSERT_EQ(topology.found.empty() ? 1 : 0, json.finish(30s));
    if (!topology.failure.empty()) {
        EXPECT_EQ("ktohost: " + p(topology.failure), runnertest::FileBytes(errors).substr(
                                                          0, runnertest::FileBytes(errors).find('\n')));
    } else {
        std::string text;
        for (const auto& line : json.texts()) text += line + "\n";
        Json::Value document;
        std::istringstream in(text);
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &document, nullptr)) << text;
        const Json::Value& devices = document["devices"];
        ASSERT_EQ(topology.found.size(), devices.size()) << text;
        for (Json::ArrayIndex index = 0; index < devices.size(); ++index) {
            const Found& expected = topology.found[index];
            const Json::Value& device = devices[index];
            SCOPED_TRACE(expected.instance);
            EXPECT_EQ(expected.instance, device["instance"].asUInt());
            EXPECT_EQ(p(expected.address), device["address"].asString());
            std::vector<std::string> paths;
            for (const auto& path : device["paths"]) paths.push_back(path.asString());
            EXPECT_EQ(WithPorts(expected.paths, ports), paths);
            EXPECT_TRUE(device["all_points"].asBool());
            const auto address = bacnet::parseDeviceAddress(p(expected.address));
            if (address.routed()) {
                EXPECT_EQ(address.remote->network, device["network"].asUInt());
                EXPECT_EQ(bacnet::macText(address.remote->mac), device["mac"].asString());
                EXPECT_EQ(address.ip.text(), device["router"].asString());
            } else {
                EXPECT_FALSE(device.isMember("network") || device.isMember("mac") ||
                             device.isMember("router"));
            }
        }
    }

    // The table: the same addresses, with how each was heard unless only directly.
    RunnerRun table(discover, errors);
    ASSERT_EQ(topology.found.empty() ? 1 : 0, table.finish(30s));
    const std::vector<std::string> rows = table.texts();
    for (const Found& expected : topology.found) {
        std::string cell = p(expected.address);
        if (expected.paths != std::vector<std::string>{kDirect}) {
            std::string paths;
            for (const auto& path : expected.paths) paths += (paths.empty() ? "" : ", ") + p(path);
            cell += " (" + paths + ")";
        }
        const std::string start = std::to_string(expected.instance) + " ";
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& line) {
            return line.rfind(start, 0) == 0 && line.find("  " + cell + "  ") != std::string::npos;
        })) << cell;
    }

    // The run finds its device by Who-Is as the discovery did, and reads it.
    RunnerRun run(Concat(WithPorts(topology.run, ports),
                         {"--rounds", "1", "--apdu-timeout", "1000", "--timeout", "1000",
                          "--history", dir.path() + "/history.db"}),
                  errors);
    if (!topology.failure.empty()) {
        EXPECT_EQ(1, run.finish(30s));
        EXPECT_EQ("ktohost: --peer " + topology.run[1] + ": " + p(topology.failure),
                  runnertest::FileBytes(errors).substr(0, runnertest::FileBytes(errors).find('\n')));
    } else {
        ASSERT_EQ(0, run.finish(30s)) << runnertest::FileBytes(errors);
        const std::string address = p(topology.runAddress);
        EXPECT_GE(run.find("host: " + topology.run[1] + " is " + address), 0);
        EXPECT_GE(run.find(address + " get 0 3000367 value:"), 0);
        EXPECT_EQ("host: device 1: 1 round(s), 0 failed pass(es)",
                  runnertest::SummaryOf(run, 1).substr(0, 45));
    }
    if (!topology.journal.empty()) {
        for (Simulator& simulator : simulators) simulator.readFor(300ms);
        EXPECT_TRUE(std::any_of(simulators.begin(), simulators.end(), [&](const Simulator& s) {
            return s.shows(p(topology.journal));
        })) << p(topology.journal);
    }
}

INSTANTIATE_TEST_SUITE_P(Sites, TopologyTest, ::testing::ValuesIn(kTopologies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A registration lives as long as the discovery: renewed at half its time to
// live, in the BBMD's foreign-device table meanwhile, deleted at the end.
TEST(ForeignRegistration, IsRenewedWhileCollectingAndDeletedAtTheEnd)
{
    const auto ports = FreePorts(2);
    ASSERT_EQ(2u, ports.size());
    const std::string bbmd = "127.0.0.1:" + std::to_string(ports[1]);
    Simulator simulator;
    simulator.process = std::make_unique<ktohost::ChildProcess>(std::vector<std::string>{
        KTOSIM_PATH, "--journal", "--port", std::to_string(ports[0]), "--bbmd", bbmd});
    while (auto line = simulator.process->readLine(10s))
        if (line->rfind("ktosim: BBMD on", 0) == 0) break;

    RunnerRun discovery({"--discover", "--bbmd", bbmd, "--bbmd-ttl", "2", "--timeout", "2600"});
    simulator.readFor(500ms);
    ASSERT_TRUE(simulator.shows("registered foreign device"));
    RunnerRun during({"--read-fdt", bbmd});
    ASSERT_EQ(0, during.finish(10s));
    ASSERT_EQ(2u, during.texts().size());
    EXPECT_EQ("foreign-device table of BBMD " + bbmd + ": 1 entry", during.texts()[0]);
    EXPECT_NE(std::string::npos, during.texts()[1].find(" time-to-live 2 s, "));

    ASSERT_EQ(0, discovery.finish(30s));
    simulator.readFor(300ms);
    EXPECT_GE(std::count_if(simulator.lines.begin(), simulator.lines.end(),
                            [](const std::string& line) {
                                return line.find("registered foreign device") != std::string::npos;
                            }),
              3);
    EXPECT_TRUE(simulator.shows("deleted foreign device"));
    RunnerRun after({"--read-fdt", bbmd});
    ASSERT_EQ(0, after.finish(10s));
    EXPECT_EQ(std::vector<std::string>{"foreign-device table of BBMD " + bbmd + ": 0 entries"},
              after.texts());
}

}  // namespace
