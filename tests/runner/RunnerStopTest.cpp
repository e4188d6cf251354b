#include <csignal>

#include <gtest/gtest.h>

#include "RunnerRun.h"
#include "bacnet/udp_socket.h"
#include "support/TempWorkDir.h"

namespace {

using namespace std::chrono_literals;
using runnertest::Clock;
using runnertest::FilesUnder;
using runnertest::RunnerRun;

const char* const kPassStart = "hzqr_tvkprobe3::RefreshStatus";

// A UDP socket on loopback that takes requests and never answers.
struct SilentPeer {
    // Port 0 lets the kernel choose. The socket has to outlive the run, since requests to a closed
    // port would be refused instead of staying unanswered.
    bacnet::UdpSocket socket{{0x7F000001u, 0}};
    std::string address() const { return "127.0.0.1:" + std::to_string(socket.local().port); }
};

// A loopback port where nothing listens: requests come back refused.
std::string RefusingAddress()
{
    return "127.0.0.1:" + std::to_string(runnertest::FreeFixedPort());
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

// Every device waits in an exchange that would last a minute: the stop
// cancels them, so the run ends at once, the history closed.
TEST(RunnerStop, AStopSignalEndsARunOfWaitingDevicesAtOnceWithTheHistoryClosed)
{
    for (const auto& [number, name] :
         {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        testsupport::TempWorkDir dir;
        SilentPeer peer;
        RunnerRun run({"--devices", "50", "--peer", peer.address(), "--apdu-timeout", "60000",
                       "--history", "h.db"});
        std::size_t passes = 0;
        // Waits for 50 pass starts, one for each device. With a timeout of 60 s no device can fail
        // and start a second pass within these 30 s, so the count cannot be reached by fewer
        // devices.
        ASSERT_TRUE(run.readUntil([&passes](const std::string& line) { return line == kPassStart && ++passes == 50; },
                                  30s));
        // Taken before the signal is sent, so the measured time covers the whole stop.
        const auto signalled = Clock::now();
        ASSERT_TRUE(run.process().signal(number));
        ASSERT_EQ(0, run.finish(10s));
        EXPECT_LT(Clock::now() - signalled, 1s);

        const auto lines = run.texts();
        const int stopped = run.find(std::string("host: stopped by ") + name);
        ASSERT_GE(stopped, 0);
        // The line that names the signal is followed by 50 summaries and nothing else: at index
        // 100 it would make 151 lines.
        EXPECT_EQ(lines.size(), stopped + 51u);
        EXPECT_EQ("host: device 1: 0 round(s), 0 failed pass(es), no values", lines.at(stopped + 1));
        EXPECT_EQ(0u, run.count("host: device 1 reading")) << "a cancelled exchange reported as failed";
        std::vector<std::string> files;
        // SQLite may keep a journal or write-ahead log beside an open database; h.db alone shows
        // that the history was closed.
        for (const auto& [path, bytes] : FilesUnder(dir.path())) files.push_back(path);
        EXPECT_EQ(std::vector<std::string>{"h.db"}, files);
    }
}

TEST(RunnerStop, ASecondSigintEndsAStopThatTakesLongAtOnceWith130)
{
    testsupport::TempWorkDir dir;
    RunnerRun run({"--plugin", SLOW_STOP_PLUGIN, "--history", "h.db"});
    ASSERT_TRUE(run.readUntil([](const std::string& line) { return StartsWith(line, "host: device 1 has no history"); },
                              20s));
    ASSERT_TRUE(run.process().signal(SIGINT));
    // The second SIGINT waits for this line because pending signals of one kind do not queue: two
    // sent back to back could arrive as one.
    ASSERT_TRUE(run.readUntil([](const std::string& line) { return StartsWith(line, "host: stopping on SIGINT"); },
                              10s));
    const auto signalled = Clock::now();
    ASSERT_TRUE(run.process().signal(SIGINT));
    // 128 plus SIGINT's number 2, the shell's convention for a process ended by a signal.
    EXPECT_EQ(130, run.finish(10s));
    EXPECT_LT(Clock::now() - signalled, 5s);
}

// With --rounds a run against a peer that never answers ends: after three
// failed passes by default, or --max-failed-passes; exit 1 and the summary
// names the reason.
TEST(RunnerStop, RoundsAgainstADeadPeerEndAfterTheFailedPassesWithTheSummary)
{
    SilentPeer silent;
    const std::string refusing = RefusingAddress();
    struct Case {
        std::string peer;
        std::vector<std::string> extra;
        unsigned int passes;
        std::string reason;
    };
    // The kernel refuses a datagram to the limited broadcast address from
    // a socket that has not asked for broadcasts.
    const std::string broadcast = "255.255.255.255:47808";
    const Case cases[] = {
        {silent.address(), {}, 3, "timeout: no answer within 300 ms"},
        {refusing, {"--max-failed-passes", "2"}, 2, "nothing is listening at " + refusing},
        {broadcast, {"--max-failed-passes", "2"}, 2, "send failed: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        testsupport::TempWorkDir dir;
        std::vector<std::string> args{"--peer", c.peer, "--apdu-timeout", "300", "--rounds", "1",
                                      "--history", "h.db", "--events", "e.jsonl"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        RunnerRun run(args);
        ASSERT_EQ(1, run.finish(40s));
        const std::string passes = std::to_string(c.passes);
        EXPECT_EQ(c.passes, run.count("host: device 1 reading analog-input 3000367 from " + c.peer +
                                      " failed: " + c.reason));
        const auto lines = run.texts();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ("host: device 1 failed " + passes + " pass(es) in a row; stopped", lines[lines.size() - 2]);
        EXPECT_EQ("host: device 1: 0 round(s), " + passes + " failed pass(es) (" + passes + " " + c.reason +
                      "), no values, stopped after " + passes + " failed passes in a row",
                  lines.back());
        std::size_t failedEvents = 0;
        for (const std::string& line : runnertest::SplitLines(runnertest::FileBytes(dir.path() + "/e.jsonl")))
            if (line.find("\"event\":\"exchange-failed\"") != std::string::npos &&
                line.find("\"reason\":\"" + c.reason + "\"") != std::string::npos)
                ++failedEvents;
        EXPECT_EQ(c.passes, failedEvents);
    }
}

// A site of peers that never answer, with the page (whose point-name
// reads would each wait out the APDU timeout of a minute): a stop at any
// moment of the start ends the run at once.
TEST(RunnerStop, AStopDuringTheStartOfASiteOfSilentPeersEndsTheRunAtOnce)
{
    constexpr std::size_t kPeers = 100;
    std::vector<SilentPeer> peers(kPeers);
    std::string devices;
    for (std::size_t i = 0; i < kPeers; ++i)
        devices += std::string(i ? ", " : "") + "{\"data_id\": " + std::to_string(i + 1) +
                   ", \"peer\": \"" + peers[i].address() + "\", \"settings\": \"" EXAMPLES_DIR
                   "/settings-mode5.json\"}";
    const struct {
        const char* name;
        std::string line;  // the line after which the stop comes
    } cases[] = {
        {"once the page listens", "host: live page at "},
        {"once the first device started", "host: device 1 has no history to restore"},
        {"once the last device started", "host: device 100 has no history to restore"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempWorkDir dir;
        dir.write("site.json", "{\"devices\": [" + devices + "]}\n");
        RunnerRun run({"--site", "site.json", "--http", "127.0.0.1:0", "--apdu-timeout", "60000",
                       "--history", "h.db"});
        ASSERT_TRUE(run.readUntil([&c](const std::string& line) { return StartsWith(line, c.line); }, 30s));
        const auto signalled = Clock::now();
        ASSERT_TRUE(run.process().signal(SIGINT));
        ASSERT_EQ(0, run.finish(20s));
        EXPECT_LT(Clock::now() - signalled, 5s);
        EXPECT_GE(run.find("host: stopped by SIGINT"), 0);
    }
}
