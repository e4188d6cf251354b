#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "RunnerRun.h"
#include "kto_version.h"
#include "support/TempWorkDir.h"

namespace {

using namespace std::chrono_literals;
using runnertest::FilesUnder;
using runnertest::RunnerRun;

const char* const kPassStart = "hzqr_tvkprobe3::RefreshStatus";

struct RefusedLine {
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // the start of the first line on standard error
};

// What the folder a refused command line ran in holds before it runs.
void WriteFixtures(const testsupport::TempWorkDir& dir)
{
    dir.write("notes.txt", "these are notes, not a history\n");
    dir.write("list.json", "[1, 2]\n");
    dir.write("events.jsonl", "{\"kept\": true}\n");
}

// A TCP port of 127.0.0.1 that is taken while it lives.
class TakenPort {
public:
    TakenPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(0, ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size));
        EXPECT_EQ(0, ::listen(socket_, 1));
        EXPECT_EQ(0, ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size));
        port_ = ntohs(address.sin_port);
    }
    ~TakenPort() { ::close(socket_); }
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    std::string text() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int socket_;
    unsigned int port_ = 0;
};

}  // namespace

// Each is refused before anything happens: nothing on standard output, no
// file created or changed, the message on standard error names the option.
TEST(CommandLine, IsRefusedBeforeAnySideEffectNamingTheOption)
{
    const TakenPort taken;
    const RefusedLine cases[] = {
        {{"--devices", "0"}, 2, "ktohost: --devices: "},
        {{"--rounds=-1"}, 2, "ktohost: --rounds: "},
        {{"--apdu-timeout"}, 2, "ktohost: --apdu-timeout: "},
        {{"--apdu-timeout=600001"}, 2, "ktohost: --apdu-timeout: "},
        {{"--frobnicate"}, 2, "ktohost: The following argument was not expected: --frobnicate"},
        {{"--peer", ""}, 2, "ktohost: --peer: is empty"},
        {{"--peer", "127.0.0.1"}, 2, "ktohost: --peer: address \"127.0.0.1\" is not HOST:PORT"},
        {{"--peer=127.0.0.1:0"}, 2, "ktohost: --peer: address \"127.0.0.1:0\" has port outside 1..65535"},
        {{"--peer", "[::1]:47808"}, 2, "ktohost: --peer: \"[::1]:47808\" is an IPv6 address"},
        {{"--peer", "127.0.0.1:47808", "--sim-at", "3"}, 2, "ktohost: --peer excludes --sim-at"},
        {{"--sim-fault", "3000368=late"}, 2, "ktohost: --sim-fault: \"3000368=late\": KIND must be one of"},
        {{"--sim-fault", "3000371=abort"}, 2, "ktohost: --sim-fault: \"3000371=abort\": INSTANCE must be"},
        {{"--sim-fault", "3000368=abort:0"}, 2, "ktohost: --sim-fault: \"3000368=abort:0\": SECONDS must be"},
        {{"--csv"}, 2, "ktohost: --csv goes with --history-dump or --discover"},
        {{"--data-id", "4294967295", "--devices", "2"}, 2, "ktohost: --data-id: "},
        {{"--settings", "missing.json"}, 1, "ktohost: --settings missing.json: cannot be read"},
        {{"--settings", "list.json"}, 1, "ktohost: --settings list.json: not a JSON object"},
        {{"--plugin", "./missing.so"}, 1, "ktohost: --plugin ./missing.so: cannot be loaded"},
        {{"--plugin", NOT_A_PLUGIN}, 1, std::string("ktohost: --plugin ") + NOT_A_PLUGIN + ": exports no get_providers"},
        {{"--history", "notes.txt"}, 1, "ktohost: --history notes.txt: not an SQLite database"},
        {{"--events", "missing/events.jsonl"}, 1, "ktohost: --events missing/events.jsonl: cannot be created"},
        {{"--events", "."}, 1, "ktohost: --events .: is a directory"},
        {{"--http", "65536"}, 2, "ktohost: --http: needs a port in 0..65535"},
        {{"--http", "localhost:"}, 2, "ktohost: --http: needs a port in 0..65535"},
        {{"--http", "::1:8080"}, 2, "ktohost: --http: needs PORT or ADDRESS:PORT"},
        {{"--http", taken.text()}, 1, "ktohost: --http " + taken.text() + ": cannot listen for the page on " + taken.text()},
    };
    testsupport::TempWorkDir elsewhere;
    const std::string errors = elsewhere.path() + "/stderr.txt";
    testsupport::TempWorkDir dir;
    WriteFixtures(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto before = FilesUnder(dir.path());
        std::vector<std::string> args = c.args;
        for (const char* option : {"--history", "--events"}) {
            if (std::find(args.begin(), args.end(), option) == args.end())
                args.insert(args.end(), {option, option == std::string("--history") ? "h.db" : "events.jsonl"});
        }
        RunnerRun run(args, errors);
        EXPECT_EQ(c.exitCode, run.finish(20s));
        EXPECT_EQ(std::vector<std::string>{}, run.texts());
        const auto stderrLines = runnertest::SplitLines(runnertest::FileBytes(errors));
        ASSERT_FALSE(stderrLines.empty());
        EXPECT_EQ(0u, stderrLines[0].rfind(c.message, 0)) << stderrLines[0];
        EXPECT_EQ(before, FilesUnder(dir.path()));
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndFaultKindAndVersionNamesTheRelease)
{
    for (const char* help : {"--help", "-h"}) {
        RunnerRun run({help});
        ASSERT_EQ(0, run.finish(10s));
        std::string text;
        for (const auto& line : run.texts()) text += line + "\n";
        EXPECT_EQ(0u, text.rfind("usage: ktohost", 0));
        for (const char* option :
             {"--plugin PATH", "--devices N", "--data-id FIRST", "--peer HOST:PORT", "--apdu-timeout MS",
              "--settings FILE", "--rounds N", "--max-failed-passes K", "--history FILE",
              "--sim-at SECONDS", "--sim-fault INSTANCE=KIND[:SECONDS]", "--quiet", "--events FILE",
              "--history-dump", "--csv", "--http [ADDR:]PORT", "--version", "--help", "no-answer, delay, error, reject, "
              "abort, wrong-invoke-id, malformed, non-real"})
            EXPECT_NE(std::string::npos, text.find(option)) << option;
    }
    RunnerRun version({"--version"});
    ASSERT_EQ(0, version.finish(10s));
    EXPECT_EQ(std::vector<std::string>{std::string("ktohost ") + KTO_VERSION}, version.texts());
}

// The runner raises a low soft limit on open files to what its devices
// need, and refuses up front, naming the limit, when the hard limit is lower.
TEST(CommandLine, OpenFileLimitIsRaisedForTheDevicesOrTheRunIsRefused)
{
    testsupport::TempWorkDir dir;
    rlimit limit{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    ASSERT_GE(limit.rlim_max, 600u) << "the test needs a hard limit of at least 600";
    limit.rlim_cur = 100;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
    {
        RunnerRun run({"--devices", "200", "--rounds", "1", "--sim-at", "15", "--history", "h.db"});
        EXPECT_EQ(0, run.finish(60s));
        EXPECT_EQ(200u, run.count(kPassStart));
    }
    limit.rlim_max = 150;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
    RunnerRun run({"--devices", "200", "--rounds", "1", "--history", "h2.db"}, true);
    EXPECT_EQ(1, run.finish(20s));
    EXPECT_EQ(std::vector<std::string>{"ktohost: --devices 200 needs 264 open files, but the hard "
                                       "limit RLIMIT_NOFILE is 150 (ulimit -Hn); raise it or run "
                                       "fewer devices"},
              run.texts());
}

TEST(CommandLine, OfKtosimIsRefusedNamingTheOptionWithStatus2)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--port", "70000"}, "ktosim: --port: "},
        {{"--port=-1"}, "ktosim: --port: "},
        {{"--at", "soon"}, "ktosim: Could not convert: --at = soon"},
        {{"--fault", "3000368=late"}, "ktosim: --fault: \"3000368=late\": KIND must be one of"},
        {{"--fault=3000368"}, "ktosim: --fault: \"3000368\" is not INSTANCE=KIND[:SECONDS]"},
        {{"--device-instance", "4194304"}, "ktosim: --device-instance: "},
        {{"--vendor-id", "65536"}, "ktosim: --vendor-id: "},
        {{"--frobnicate"}, "ktosim: The following argument was not expected: --frobnicate"},
    };
    testsupport::TempWorkDir dir;
    const std::string errors = dir.path() + "/stderr.txt";
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        std::vector<std::string> argv{KTOSIM_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        ktohost::ChildProcess simulator(argv, errors);
        EXPECT_FALSE(simulator.readLine(10s)) << "something on standard output";
        EXPECT_EQ(2, simulator.wait(10s));
        const auto lines = runnertest::SplitLines(runnertest::FileBytes(errors));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(0u, lines[0].rfind(message, 0)) << lines[0];
    }
}
