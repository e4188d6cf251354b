/*
 * Runs ktohost as a child process against a device that misbehaves for a few seconds, and checks
 * that the failed pass is reported with its cause and that a later pass reads all four points. The
 * parameterized test asks the built-in simulator for a fault on the command line, while the other
 * test starts ktosim as a second process. Both read the output to its end through RunnerRun and
 * pass it to ExpectFailedThenGoodPass, then check the summary line. The run has to be finished
 * before that, because RunnerRun holds just the lines read so far.
 */
#include <gtest/gtest.h>

#include "RunnerRun.h"
#include "support/TempWorkDir.h"

namespace {

using namespace std::chrono_literals;
using runnertest::Find;
using runnertest::RunnerRun;

// The first line of a pass; the positions of the lines within a pass are counted from it.
const char* const kPassStart = "hzqr_tvkprobe3::RefreshStatus";
// Ends in a blank, so that what follows it on the line is exactly the peer's address.
const char* const kServing = "host: built-in BACnet/IP simulator serving on ";
const std::string kFaultyPoint = "3000368";

// A fault kind on the second point, and the problem the host reports for it
// before the plug-in writes "receive failed".
struct FaultRow {
    // Goes into --sim-fault as it stands and, without its dashes, into the test's name.
    const char* kind;
    const char* problem;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultRow.
void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.kind;
}

// The 300 ms in these texts comes from the --apdu-timeout the test passes; change both together.
const FaultRow kRows[] = {
    {"no-answer", "timeout: no answer within 300 ms"},
    {"delay", "timeout: no answer within 300 ms"},
    {"error", "error: device/operational-problem"},
    {"reject", "reject: parameter-out-of-range"},
    {"abort", "abort: out-of-resources"},
    {"wrong-invoke-id", "timeout: no answer within 300 ms, ignored 1 answer(s) with another invoke id"},
    {"malformed", "malformed answer: property value unreadable"},
    {"non-real", "value is Unsigned, not REAL"},
};

std::vector<std::string> Slice(const std::vector<std::string>& lines, int from, std::size_t n)
{
    // The sign is tested first because from + n is computed unsigned: -1 + 6 wraps to 5 and would
    // pass for six lines or more. An empty result makes the caller's comparison fail instead of
    // reading outside the vector.
    if (from < 0 || from + n > lines.size()) return {};
    return std::vector<std::string>(lines.begin() + from, lines.begin() + from + n);
}

// The lines of a pass that failed at the faulty point, then a good pass:
// its four values and the record sent.
void ExpectFailedThenGoodPass(const RunnerRun& run, const std::string& peer, const std::string& problem)
{
    const auto lines = run.samplingTexts();
    const std::string failure =
        "host: device 1 reading analog-input " + kFaultyPoint + " from " + peer + " failed: " + problem;
    // The failure is the third line of its pass, after the pass start and the first point's value,
    // so an index below 2 leaves no room for the slice that starts two lines earlier.
    const int failed = Find(lines, failure);
    ASSERT_GE(failed, 2) << failure;
    EXPECT_EQ((std::vector<std::string>{kPassStart, peer + " get 0 3000367 value:21.5", failure, "receive failed"}),
              Slice(lines, failed - 2, 4));
    const int next = Find(lines, kPassStart, failed);
    // Index 0 is the pass start, 1 to 4 are the values and 5 is the record. Without a later pass
    // next is -1, the slice is empty and the size check stops here.
    const auto good = Slice(lines, next, 6);
    ASSERT_EQ(6u, good.size());
    EXPECT_EQ(peer + " get 0 3000370 value:96.25", good[4]);
    EXPECT_EQ(0u, good[5].rfind("host: device 1 SendSP 5156: data id 1, values 21.5 17.5 55 96.25, ", 0))
        << good[5];
    for (int i = 0; i < next; ++i) EXPECT_NE(0u, lines[i].rfind("rvSize is", 0)) << "a round in a failed pass";
}

class RunnerFault : public ::testing::TestWithParam<FaultRow> {};

}  // namespace

// The fault lasts the first 3 s: the first pass fails, the pass 5 s later
// reads all four points.
TEST_P(RunnerFault, FromTheCommandLineFailsThePassWithItsProblemAndThePassAfterItsEndSucceeds)
{
    const FaultRow& row = GetParam();
    testsupport::TempWorkDir dir;
    RunnerRun run({"--sim-fault", kFaultyPoint + "=" + row.kind + ":3", "--sim-at", "15", "--apdu-timeout",
                   "300", "--rounds", "1", "--history", "h.db"});
    ASSERT_EQ(0, run.finish(30s));
    const int serving = run.find(kServing);
    ASSERT_GE(serving, 0);
    const std::string peer = run.lines()[serving].text.substr(std::string(kServing).size());
    ExpectFailedThenGoodPass(run, peer, row.problem);

    const int failedLine = run.find("receive failed");
    const int nextPassLine = run.find(kPassStart, failedLine);
    ASSERT_GE(nextPassLine, 0);
    // The times are those at which the test read the lines, so half a second is left for jitter.
    EXPECT_GE(run.lines()[nextPassLine].at - run.lines()[failedLine].at, 4500ms) << "the 5-second cadence";
    EXPECT_EQ(std::string("host: device 1: 1 round(s), 1 failed pass(es) (1 ") + row.problem +
                  "), last values 21.5 17.5 55 96.25",
              runnertest::SummaryOf(run, 1));
}

INSTANTIATE_TEST_SUITE_P(Faults, RunnerFault, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FaultRow>& info) {
                             // GoogleTest takes no dashes in a test name: "wrong-invoke-id"
                             // becomes "wronginvokeid". The names must still differ afterwards.
                             std::string name = info.param.kind;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// The peer is not there at first; then ktosim starts on its port with a
// fault of 6 s: one pass finds nothing listening, one gets the fault, and
// the next reads all four points.
TEST(RunnerPeer, ThatStartsLateWithAFaultIsReadOnceTheFaultEnded)
{
    testsupport::TempWorkDir dir;
    const std::uint16_t port = runnertest::FreeFixedPort();
    const std::string peer = "127.0.0.1:" + std::to_string(port);
    RunnerRun run({"--peer", peer, "--apdu-timeout", "300", "--rounds", "1", "--history", "h.db"});
    // The simulator may start only after this first failed pass; started earlier, it would leave
    // no pass that finds nothing listening.
    ASSERT_TRUE(run.readUntil([](const std::string& line) { return line == "receive failed"; }, 15s));
    EXPECT_EQ(0u, run.lines().at(run.lines().size() - 2).text.rfind("host: device 1 reading analog-input 3000367 from " +
                                                                      peer + " failed: nothing is listening at " + peer,
                                                                  0));
    ktohost::ChildProcess simulator({KTOSIM_PATH, "--port", std::to_string(port), "--at", "15", "--fault",
                                     kFaultyPoint + "=reject:6"});
    // Waits until the simulator says it is serving, and on the address the host was given at its
    // start.
    ASSERT_EQ("ktosim: serving on " + peer, simulator.readLine(10s).value_or("(nothing)"));
    ASSERT_EQ(0, run.finish(30s));
    ExpectFailedThenGoodPass(run, peer, "reject: parameter-out-of-range");
    EXPECT_EQ("host: device 1: 1 round(s), 2 failed pass(es) (1 nothing is listening at " + peer +
                  "; 1 reject: parameter-out-of-range), last values 21.5 17.5 55 96.25",
              runnertest::SummaryOf(run, 1));
}
