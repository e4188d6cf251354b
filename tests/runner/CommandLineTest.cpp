/*
 * Starts the ktohost and ktosim programs as child processes and checks what they make of their
 * arguments: the exit status, the text on standard output and standard error, and the files left
 * behind. The refusal tests walk tables whose rows pair a command line with its expected message,
 * with standard error sent to a file that is read once the child has ended. One test stays in the
 * process and compares the declared options with the mode table. The open-file test lowers the
 * limits of the test process itself, because a child inherits them.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include "RunnerRun.h"
#include "cli/tool_command_line.h"
#include "commissioning/commissioning_options.h"
#include "command_line/option_modes.h"
#include "command_line/runner_options.h"
#include "kto_version.h"
#include "support/TempWorkDir.h"

namespace {

using namespace std::chrono_literals;
using runnertest::FilesUnder;
using runnertest::RunnerRun;

// Looked for in a runner's output to count passes: 200 devices running one round must show it 200
// times.
const char* const kPassStart = "hzqr_tvkprobe3::RefreshStatus";

// One row of the refusal table. The message is compared as a prefix, so a row may stop where the
// wording depends on the system or is of no interest.
struct RefusedLine {
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // the start of the first line on standard error
};

// What the folder a refused command line ran in holds before it runs.
void WriteFixtures(const testsupport::TempWorkDir& dir)
{
    // Each file is wrong, or at risk, in its own way: the first is no database, the second is
    // valid JSON but an array rather than an object, and the third is an events file with content
    // that a refused run must leave as it was.
    dir.write("notes.txt", "these are notes, not a history\n");
    dir.write("list.json", "[1, 2]\n");
    dir.write("events.jsonl", "{\"event\": \"device-started\", \"kept\": true}\n");
}

// Names without contents, to keep a failure message short.
std::string FileNames(const std::map<std::string, std::string>& files)
{
    std::string names;
    for (const auto& file : files) names += file.first + " ";
    return names;
}

// A TCP port of 127.0.0.1 that is taken while it lives.
class TakenPort {
public:
    TakenPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays 0 in the zeroed address, so the system picks a free one, and the test
        // cannot collide with a port already in use.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(0, ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size));
        EXPECT_EQ(0, ::listen(socket_, 1));
        // Only after bind() does the socket have its real port, which is read back here in network
        // byte order.
        EXPECT_EQ(0, ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size));
        port_ = ntohs(address.sin_port);
    }
    ~TakenPort() { ::close(socket_); }
    // A copy would close the same descriptor a second time, so copying is ruled out.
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
    // Must live until the loop has ended, as the row for a port in use relies on this socket still
    // listening.
    const TakenPort taken;
    // Rows for a plug-in that cannot be used, a file that is no database and a port in use expect
    // status 1; the other rows expect 2.
    const RefusedLine cases[] = {
        {{"--devices", "0"}, 2, "ktohost: --devices: "},
        {{"--rounds=-1"}, 2, "ktohost: --rounds: "},
        {{"--apdu-timeout"}, 2, "ktohost: --apdu-timeout: "},
        {{"--apdu-timeout=600001"}, 2, "ktohost: --apdu-timeout: "},
        {{"--frobnicate"}, 2, "ktohost: --frobnicate: no such option"},
        {{"--peer", ""}, 2, "ktohost: --peer: is empty"},
        {{"--peer", "127.0.0.1"}, 2, "ktohost: --peer: address \"127.0.0.1\" is not HOST:PORT"},
        {{"--peer=127.0.0.1:0"}, 2, "ktohost: --peer: address \"127.0.0.1:0\" has port outside 1..65535"},
        {{"--peer", "[::1]:47808"}, 2, "ktohost: --peer: \"[::1]:47808\" is an IPv6 address"},
        {{"--peer", "127.0.0.1:47808", "--sim-at", "3"}, 2, "ktohost: --sim-at belongs to a run on the built-in simulator"},
        {{"--sim-fault", "3000368=late"}, 2, "ktohost: --sim-fault: \"3000368=late\": KIND must be one of"},
        {{"--sim-fault", "3000371=abort"}, 2, "ktohost: --sim-fault: \"3000371=abort\": INSTANCE must be"},
        {{"--sim-fault", "3000368=abort:0"}, 2, "ktohost: --sim-fault: \"3000368=abort:0\": SECONDS must be"},
        {{"--csv"}, 2, "ktohost: --csv belongs to --discover or --history-dump, not to a run"},
        {{"--data-id", "4294967295", "--devices", "2"}, 2, "ktohost: --data-id: "},
        {{"--settings", "missing.json"}, 2, "ktohost: --settings missing.json: cannot be read"},
        {{"--settings", "list.json"}, 2, "ktohost: --settings list.json: not a JSON object"},
        {{"--plugin", "./missing.so"}, 1, "ktohost: --plugin ./missing.so: cannot be loaded"},
        {{"--plugin", NOT_A_PLUGIN}, 1, std::string("ktohost: --plugin ") + NOT_A_PLUGIN + ": exports no get_providers"},
        {{"--history", "notes.txt"}, 1, "ktohost: --history notes.txt: not an SQLite database"},
        {{"--events", "missing/events.jsonl"}, 2, "ktohost: --events missing/events.jsonl: cannot be created"},
        {{"--events", "."}, 2, "ktohost: --events .: is a directory"},
        {{"--http", "65536"}, 2, "ktohost: --http: needs a port in 0..65535"},
        {{"--http", "localhost:"}, 2, "ktohost: --http: needs a port in 0..65535"},
        {{"--http", "::1:8080"}, 2, "ktohost: --http: needs PORT or ADDRESS:PORT"},
        {{"--http", taken.text()}, 1, "ktohost: --http " + taken.text() + ": cannot listen for the page on " + taken.text()},
        {{"--events-kinds", "record-sent,nope"}, 2,
         "ktohost: --events-kinds: \"record-sent,nope\" is not a comma-separated list of event kinds: "
         "device-started, device-stopped, record-sent, "},
        {{"--events-kinds", ""}, 2, "ktohost: --events-kinds: \"\" is not a comma-separated list of event kinds"},
    };
    testsupport::TempWorkDir elsewhere;
    // Standard error goes to a second folder, because a new file in the watched one would itself
    // look like a side effect.
    const std::string errors = elsewhere.path() + "/stderr.txt";
    testsupport::TempWorkDir dir;
    WriteFixtures(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Taken anew for each row, so a change made by one row is not blamed on the next.
        const auto before = FilesUnder(dir.path());
        std::vector<std::string> args = c.args;
        for (const char* option : {"--history", "--events"}) {
            // Unless a row names these options itself, they are added, so a run that was not
            // refused in time would create h.db or write to events.jsonl and be caught by the
            // comparison. The search compares whole arguments, so --events-kinds does not pass for
            // --events. For the row with a bare --apdu-timeout it also means that the next
            // argument is another option, which must not be taken as its value.
            if (std::find(args.begin(), args.end(), option) == args.end())
                args.insert(args.end(), {option, option == std::string("--history") ? "h.db" : "events.jsonl"});
        }
        RunnerRun run(args, errors);
        EXPECT_EQ(c.exitCode, run.finish(20s));
        // The refusal belongs on standard error, so a script reading standard output gets nothing.
        EXPECT_EQ(std::vector<std::string>{}, run.texts());
        const auto stderrLines = runnertest::SplitLines(runnertest::FileBytes(errors));
        // An assertion rather than an expectation, since the next check reads the first line.
        ASSERT_FALSE(stderrLines.empty());
        // rfind() with position 0 can match at the very start only, which makes this a prefix
        // test.
        EXPECT_EQ(0u, stderrLines[0].rfind(c.message, 0)) << stderrLines[0];
        EXPECT_EQ(before, FilesUnder(dir.path()));
    }
}

// One mode per command line: an option of another mode is refused, naming
// the mode it belongs to, before anything is printed, started or created;
// so is an option without the one it goes with.
TEST(CommandLine, OptionOfAnotherModeIsRefusedNamingItsMode)
{
    // The messages here are complete and follow "ktohost: ". The same option can belong to several
    // modes, and the message lists them before naming the mode that was asked for. The last rows
    // are refusals of another kind: a range whose ends are swapped and a site file whose folder is
    // missing.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--discover", "--sim-fault", "3000368=abort"},
         "--sim-fault belongs to a run on the built-in simulator or a run with --site, not to --discover"},
        {{"--discover", "--rounds", "3"}, "--rounds belongs to a run, not to --discover"},
        {{"--discover", "--history", "h.db"},
         "--history belongs to a run or --history-dump, not to --discover"},
        {{"--timeout", "500", "--rounds", "1"},
         "--timeout belongs to a run with --peer device:INSTANCE, a run with --site or --discover, not to a run "
         "on the built-in simulator"},
        {{"--peer", "127.0.0.1:47808", "--bind", "127.0.0.1", "--rounds", "1"},
         "--bind belongs to a run with --peer device:INSTANCE, a run with --site or --discover, not to a run with "
         "--peer HOST:PORT"},
        {{"--peer", "127.0.0.1:47808", "--sim-at", "3", "--rounds", "1"},
         "--sim-at belongs to a run on the built-in simulator or a run with --site, not to a run with --peer HOST:PORT"},
        {{"--history-dump", "--http", "0"}, "--http belongs to a run, not to --history-dump"},
        {{"--history-dump", "--quiet"}, "--quiet belongs to a run, not to --history-dump"},
        {{"--csv", "--rounds", "1"}, "--csv belongs to --discover or --history-dump, not to a run"},
        {{"--check-settings", "s.json", "--events", "e.jsonl"},
         "--events belongs to a run, not to --check-settings"},
        {{"--check-settings", "s.json", "--peer", "127.0.0.1:47808"},
         "--peer belongs to a run or --discover, not to --check-settings"},
        {{"--history-dump", "--discover"},
         "--history-dump and --discover are two modes; give one of them"},
        {{"--check-settings", "s.json", "--discover"},
         "--check-settings and --discover are two modes; give one of them"},
        {{"--events-kinds", "record-sent", "--rounds", "1"}, "--events-kinds goes with --events FILE"},
        {{"--round-trips-per-device", "--rounds", "1"}, "--round-trips-per-device goes with --http"},
        {{"--range", "1-9", "--rounds", "1"}, "--range belongs to --discover, not to a run"},
        {{"--site", "s.json", "--emit-site", "x.json"}, "--emit-site belongs to --discover, not to a run"},
        {{"--discover", "--site-settings", "s.json"}, "--site-settings goes with --emit-site"},
        {{"--discover", "--bind", "127.0.0.1", "--range", "9-1"}, "--range 9-1: LOW is above HIGH"},
        {{"--discover", "--bind", "127.0.0.1", "--emit-site", "missing/site.json"},
         "--emit-site missing/site.json: its folder missing is not writable: No such file or directory"},
    };
    testsupport::TempWorkDir elsewhere;
    const std::string errors = elsewhere.path() + "/stderr.txt";
    testsupport::TempWorkDir dir;
    // The file exists, so the rows naming s.json cannot be refused merely because it is missing.
    dir.write("s.json", "{}\n");
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto before = FilesUnder(dir.path());
        RunnerRun run(args, errors);
        EXPECT_EQ(2, run.finish(20s));
        EXPECT_EQ(std::vector<std::string>{}, run.texts());
        // Both lines are compared in full, so an extra line, such as a second complaint about the
        // same command line, fails the test.
        EXPECT_EQ((std::vector<std::string>{"ktohost: " + message, "(ktohost --help lists the options)"}),
                  runnertest::SplitLines(runnertest::FileBytes(errors)));
        // Compared with == inside EXPECT_TRUE so that a failure prints file names and not the
        // contents of the files.
        EXPECT_TRUE(before == FilesUnder(dir.path())) << "files: " << FileNames(FilesUnder(dir.path()));
    }
}

// The mode table holds every option ktohost declares: an option added
// without its modes fails here, not on a user's command line.
TEST(CommandLine, EveryOptionHasItsModesInTheTable)
{
    // Nothing is parsed here. The app is filled by the same kind of calls that declare options,
    // and the two option structures serve as the places the values would go.
    CLI::App app("", "ktohost");
    kto::addCommonFlags(app);
    ktohost::RunnerOptions options;
    ktohost::addRunnerOptions(app, options, "plugin.so", "settings.json");
    ktohost::CommissioningOptions commissioning;
    ktohost::addCommissioningOptions(app, commissioning);
    const auto declared = app.get_options();
    // An empty list would let the loop below pass without checking anything, so a minimum is asked
    // for first.
    EXPECT_GT(declared.size(), 20u);
    for (const CLI::Option* option : declared)
        EXPECT_TRUE(ktohost::modesOf(option->get_name())) << option->get_name();
}

// What the command-line library would say in its own words is said in ours.
TEST(CommandLine, ParseErrorsAreInTheToolsWords)
{
    // Each row gives the program, its arguments and the whole first line of standard error. The
    // value is quoted when it cannot be read as a number (\"x\") and bare when it is a number out
    // of range (0).
    const std::tuple<std::string, std::vector<std::string>, std::string> cases[] = {
        {KTOHOST_PATH, {"--rounds", "1", "--rounds", "2"}, "ktohost: --rounds: given 2 times; give it once"},
        {KTOHOST_PATH, {"--devices", "0"}, "ktohost: --devices: 0 is not in 1..100000"},
        {KTOHOST_PATH, {"--devices", "x"}, "ktohost: --devices: \"x\" is not a whole number in 1..100000"},
        {KTOHOST_PATH, {"--data-id", "-1"}, "ktohost: --data-id: \"-1\" is not a whole number in 0..4294967295"},
        {KTOHOST_PATH, {"--apdu-timeout"}, "ktohost: --apdu-timeout: needs a value, MS"},
        {KTOHOST_PATH, {"--sim-at", "soon"}, "ktohost: --sim-at: \"soon\" is not a number"},
        {KTOHOST_PATH, {"--quiet=maybe"}, "ktohost: --quiet: \"maybe\" is neither true nor false; the flag alone means true"},
        {KTOHOST_PATH, {"--frobnicate"}, "ktohost: --frobnicate: no such option"},
        {KTOHOST_PATH, {"--frobnicate=3"}, "ktohost: --frobnicate=3: no such option"},
        {KTOHOST_PATH, {"notes.txt"}, "ktohost: \"notes.txt\": not an option; every argument is an option"},
        {KTOSIM_PATH, {"--at", "soon"}, "ktosim: --at: \"soon\" is not a number"},
        {KTOSIM_PATH, {"--port", "70000"}, "ktosim: --port: 70000 is not in 0..65535"},
        {KTOSIM_PATH, {"--port", "1", "--port", "2"}, "ktosim: --port: given 2 times; give it once"},
        {KTOSIM_PATH, {"extra"}, "ktosim: \"extra\": not an option; every argument is an option"},
    };
    testsupport::TempWorkDir dir;
    // The file may lie in the working folder here, as this test does not compare the folder's
    // files.
    const std::string errors = dir.path() + "/stderr.txt";
    for (const auto& [program, args, message] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // The child takes its program as the first element, and the row's arguments follow.
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        ktohost::ChildProcess child(argv, errors);
        EXPECT_FALSE(child.readLine(10s)) << "something on standard output";
        EXPECT_EQ(2, child.wait(10s));
        const auto lines = runnertest::SplitLines(runnertest::FileBytes(errors));
        // Two lines are expected and the first is compared. Checking the count before lines[0]
        // keeps a silent program from causing a read past the end.
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ(message, lines[0]);
    }
}

// Help says what an option is for in our words: none of the library's
// markers, and every option of ktohost has its mode.
TEST(CommandLine, HelpOfBothToolsCarriesNoLibraryMarkers)
{
    // Both programs go through the same checks, so a new option in either of them is covered
    // without a change here.
    for (const char* program : {KTOHOST_PATH, KTOSIM_PATH}) {
        ktohost::ChildProcess child({program, "--help"});
        std::string text;
        while (const auto line = child.readLine(10s)) text += *line + "\n";
        EXPECT_EQ(0, child.wait(10s));
        // These words would show up if the library's own formatting of types and requirements
        // reached the user.
        for (const char* marker : {"Needs:", "Excludes:", "REQUIRED", " ...", "UINT", "FLOAT"})
            EXPECT_EQ(std::string::npos, text.find(marker)) << program << ": " << marker << "\n" << text;
        // The limit of 79 keeps the help readable on a terminal of 80 columns; lines that start
        // with \"Defaults \" are exempt.
        for (const auto& line : runnertest::SplitLines(text))
            if (line.rfind("Defaults ", 0) != 0) {
                // The braces matter: the GoogleTest macro contains an if and else of its own,
                // which would otherwise follow a bare if.
                EXPECT_LE(line.size(), 79u) << program << ": " << line;
            }
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndFaultKindAndVersionNamesTheRelease)
{
    // The long and the short spelling must give the same complete help.
    for (const char* help : {"--help", "-h"}) {
        RunnerRun run({help});
        ASSERT_EQ(0, run.finish(10s));
        std::string text;
        for (const auto& line : run.texts()) text += line + "\n";
        EXPECT_EQ(0u, text.rfind("usage: ktohost", 0));
        // An option is looked up together with its value's name, so renaming the value fails as
        // well. The last two literals have no comma between them and form one string: the fault
        // kinds must stand in the help in this order on one line.
        for (const char* option :
             {"--plugin PATH", "--devices N", "--data-id FIRST", "--peer HOST:PORT", "--apdu-timeout MS",
              "--settings FILE", "--rounds N", "--max-failed-passes K", "--history FILE",
              "--sim-at SECONDS", "--sim-fault [DATA_ID:]INSTANCE=KIND[:SECONDS]", "--site FILE", "--quiet", "--events FILE",
              "--history-dump", "--csv", "--http [ADDR:]PORT", "--version", "--help", "no-answer, delay, error, reject, "
              "abort, wrong-invoke-id, malformed, non-real"})
            EXPECT_NE(std::string::npos, text.find(option)) << option;
    }
    RunnerRun version({"--version"});
    ASSERT_EQ(0, version.finish(10s));
    // The version is the only line, and it comes from the same macro the test is built with.
    EXPECT_EQ(std::vector<std::string>{std::string("ktohost ") + KTO_VERSION}, version.texts());
}

// The runner raises a low soft limit on open files to what its devices
// need, and refuses up front, naming the limit, when the hard limit is lower.
TEST(CommandLine, OpenFileLimitIsRaisedForTheDevicesOrTheRunIsRefused)
{
    testsupport::TempWorkDir dir;
    rlimit limit{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    // The first run has to raise its soft limit up to what 200 devices need, which the hard limit
    // must allow.
    ASSERT_GE(limit.rlim_max, 600u) << "the test needs a hard limit of at least 600";
    // Too low for 200 devices, while the hard limit stays as it was; the child inherits both and
    // can raise the soft one by itself.
    limit.rlim_cur = 100;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
    {
        RunnerRun run({"--devices", "200", "--rounds", "1", "--sim-at", "15", "--history", "h.db"});
        EXPECT_EQ(0, run.finish(60s));
        // One pass per device shows that all 200 really ran and not just as many as the low limit
        // had room for.
        EXPECT_EQ(200u, run.count(kPassStart));
    }
    // A process without privileges cannot raise its hard limit again, so this step comes last in
    // the test. The soft limit of 100 is still below 150, as setrlimit() requires.
    limit.rlim_max = 150;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
    RunnerRun run({"--devices", "200", "--rounds", "1", "--history", "h2.db"}, true);
    EXPECT_EQ(1, run.finish(20s));
    // The need exceeds the number of devices: 265 for 200 of them, which the hard limit of 150
    // cannot cover. Being the whole output, the message also shows that no device was started.
    EXPECT_EQ(std::vector<std::string>{"ktohost: --devices 200 needs 265 open files, but the hard "
                                       "limit RLIMIT_NOFILE is 150 (ulimit -Hn); raise it or run "
                                       "fewer devices"},
              run.texts());
}

TEST(CommandLine, OfKtosimIsRefusedNamingTheOptionWithStatus2)
{
    // Some rows are refused for a combination of values that are valid alone. Three devices from
    // instance 4194301 would end at 4194303, above 4194302; three ports from 65534 would end at
    // 65536, above 65535. Two devices from 3000000 end at 3000001, so a fault for 3000002 has no
    // device to act on.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--port", "70000"}, "ktosim: --port: "},
        {{"--port=-1"}, "ktosim: --port: "},
        {{"--at", "soon"}, "ktosim: --at: \"soon\" is not a number"},
        {{"--fault", "3000368=late"}, "ktosim: --fault: \"3000368=late\": KIND must be one of"},
        {{"--fault=3000368"}, "ktosim: --fault: \"3000368\" is not [DEVICE:]INSTANCE=KIND[:SECONDS]"},
        {{"--device-instance", "4194303"}, "ktosim: --device-instance: "},
        {{"--devices", "0"}, "ktosim: --devices: "},
        {{"--devices", "3", "--device-instance", "4194301"},
         "ktosim: --device-instance: with --devices 3 the last device's instance would pass 4194302"},
        {{"--devices", "3", "--port", "65534"}, "ktosim: --port: with --devices 3 the last device's port would pass 65535"},
        {{"--devices", "2", "--fault", "3000002:3000368=abort"},
         "ktosim: --fault: no device 3000002 is served (devices 3000000..3000001)"},
        {{"--fault", "1:3000368=abort"}, "ktosim: --fault: no device 1 is served (devices 3000000)"},
        {{"--vendor-id", "65536"}, "ktosim: --vendor-id: "},
        {{"--frobnicate"}, "ktosim: --frobnicate: no such option"},
    };
    testsupport::TempWorkDir dir;
    const std::string errors = dir.path() + "/stderr.txt";
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        std::vector<std::string> argv{KTOSIM_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        ktohost::ChildProcess simulator(argv, errors);
        // ktosim must be refused before it announces anything, so no line may come.
        EXPECT_FALSE(simulator.readLine(10s)) << "something on standard output";
        EXPECT_EQ(2, simulator.wait(10s));
        const auto lines = runnertest::SplitLines(runnertest::FileBytes(errors));
        // Checked first because the next line reads lines[0].
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(0u, lines[0].rfind(message, 0)) << lines[0];
    }
}
