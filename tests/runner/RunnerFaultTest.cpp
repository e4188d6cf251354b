#include <memory>

#include <gtest/gtest.h>

#include "RunnerRun.h"
#include "bacnet/bacnet_simulator.h"
#include "bacnet/udp_socket.h"
#include "support/TempWorkDir.h"

namespace {

using namespace std::chrono_literals;
using bacnet::BacnetSimulator;
using bacnet::PointFault;
using runnertest::Find;
using runnertest::RunnerRun;
using Kind = PointFault::Kind;

const char* const kPassStart = "hzqr_tvkprobe3::RefreshStatus";
constexpr std::uint32_t kFaultyPoint = 3000368;

// A row: the fault on the second point (or a peer that is not there yet),
// and the problem the host reports before the plug-in writes "receive failed".
struct FaultRow {
    const char* name;
    PointFault fault;
    bool peerDown;
    const char* problem;
};

void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.name;
}

const FaultRow kRows[] = {
    {"NoAnswer", PointFault::of(Kind::NoAnswer), false, "timeout: no answer within 300 ms"},
    {"DelayBeyondTimeout", PointFault::delayed(1200ms), false, "timeout: no answer within 300 ms"},
    {"Error", PointFault::of(Kind::Error), false, "error: device/operational-problem"},
    {"Reject", PointFault::of(Kind::Reject), false, "reject: parameter-out-of-range"},
    {"Abort", PointFault::of(Kind::Abort), false, "abort: out-of-resources"},
    {"WrongInvokeId", PointFault::of(Kind::WrongInvokeId), false,
     "timeout: no answer within 300 ms, ignored 1 answer(s) with another invoke id"},
    {"Malformed", PointFault::of(Kind::Malformed), false, "malformed answer: property value unreadable"},
    {"NonReal", PointFault::nonReal(), false, "value is Unsigned, not REAL"},
    {"PeerDown", PointFault::none(), true, "nothing is listening at "},
};

// Served values frozen at 15 s: 21.5, 17.5, 55, 96.25.
std::unique_ptr<BacnetSimulator> Simulator(std::uint16_t port = 0)
{
    BacnetSimulator::Options options;
    options.port = port;
    options.clock = [] { return 15.0; };
    return std::make_unique<BacnetSimulator>(options);
}

std::uint16_t UnusedPort()
{
    bacnet::UdpSocket socket({0x7F000001u, 0});
    return socket.local().port;
}

class RunnerFault : public ::testing::TestWithParam<FaultRow> {};

}  // namespace

TEST_P(RunnerFault, TheFailedPassRunsNoRoundAndThePassFiveSecondsLaterSucceeds)
{
    const FaultRow& row = GetParam();
    testsupport::TempWorkDir dir;
    std::unique_ptr<BacnetSimulator> simulator;
    std::uint16_t port = 0;
    if (row.peerDown) {
        port = UnusedPort();
    } else {
        simulator = Simulator();
        simulator->setFault(kFaultyPoint, row.fault);
        port = simulator->port();
    }
    const std::string peer = "127.0.0.1:" + std::to_string(port);
    RunnerRun run({"--peer", peer, "--apdu-timeout", "300", "--rounds", "1", "--history", "h.db"});

    ASSERT_TRUE(run.readUntil([](const std::string& line) { return line == "receive failed"; }, 15s));
    const auto failedAt = run.lines().back().at;
    if (row.peerDown)
        simulator = Simulator(port);
    else
        simulator->clearFaults();
    ASSERT_EQ(0, run.finish(20s));

    const auto lines = run.samplingTexts();
    const int firstPass = Find(lines, kPassStart);
    const int failed = Find(lines, "receive failed");
    const int nextPass = Find(lines, kPassStart, failed);
    ASSERT_GE(firstPass, 0);
    ASSERT_GT(nextPass, failed);
    std::vector<std::string> expected{kPassStart};
    if (!row.peerDown) expected.push_back(peer + " get 0 3000367 value:21.5");
    expected.push_back("host: " + peer + " " + row.problem + (row.peerDown ? peer : ""));
    expected.push_back("receive failed");
    EXPECT_EQ(expected, std::vector<std::string>(lines.begin() + firstPass, lines.begin() + failed + 1));
    for (int i = 0; i < nextPass; ++i) {
        EXPECT_NE(0u, lines[i].rfind("host: device 1 SendSP", 0)) << "a round in the failed pass";
        EXPECT_NE(0u, lines[i].rfind("rvSize is", 0)) << "a round in the failed pass";
    }
    // The next pass keeps the 5-second cadence and reads all four points.
    const int nextPassLine = run.find(kPassStart, run.find("receive failed"));
    ASSERT_GE(nextPassLine, 0);
    EXPECT_GE(run.lines()[nextPassLine].at - failedAt, 4500ms);
    const std::vector<std::string> recovered(
        lines.begin() + nextPass, lines.begin() + std::min<std::size_t>(lines.size(), nextPass + 6));
    ASSERT_EQ(6u, recovered.size());
    EXPECT_EQ(peer + " get 0 3000370 value:96.25", recovered[4]);
    EXPECT_EQ(0u, recovered[5].rfind("host: device 1 SendSP 5156: data id 1, values 21.5 17.5 55 96.25, ", 0))
        << recovered[5];
    EXPECT_EQ(2u, run.count(kPassStart));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"1"}}),
              runnertest::QueryRows("h.db", "SELECT count(*) FROM device_history"));
}

INSTANTIATE_TEST_SUITE_P(Faults, RunnerFault, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return info.param.name; });
