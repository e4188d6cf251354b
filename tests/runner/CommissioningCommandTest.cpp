// ktohost's commissioning commands end to end: --discover against the
// built-in simulator and a simulator found by broadcast, as a table, JSON
// and CSV; --peer device:INSTANCE before a run, refused when a forged I-Am
// answers too, and ended at once by a stop; and --check-settings with its
// exit statuses and failures.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "RunnerRun.h"
#include "bacnet/bacnet_simulator.h"
#include "bacnet/udp_socket.h"
#include "bacnet/who_is.h"
#include "support/TempWorkDir.h"

using namespace std::chrono_literals;
using runnertest::RunnerRun;

namespace {

// Ends a runner that hangs; it is far above the time-outs of the commands started with it, so a
// slow machine does not trip it.
constexpr auto kRunLimit = 30s;

// The status stays -1 when the program did not end with one in time, a value that no expectation
// in these tests accepts.
struct Finished {
    int status = -1;
    std::vector<std::string> lines;
};

Finished runToEnd(const std::vector<std::string>& args)
{
    // With true, standard error is among the lines as well, which lets tests find messages without
    // caring which stream carried them.
    RunnerRun run(args, true);
    Finished finished;
    finished.status = run.finish(kRunLimit).value_or(-1);
    finished.lines = run.texts();
    return finished;
}

bool hasLine(const Finished& finished, const std::string& text)
{
    // The whole line must match, not a part of it.
    return std::find(finished.lines.begin(), finished.lines.end(), text) != finished.lines.end();
}

std::string joined(const Finished& finished)
{
    std::string text;
    for (const auto& line : finished.lines) text += line + "\n";
    return text;
}

// A run with its standard output and standard error apart.
struct Separated {
    int status = -1;
    std::string out;
    std::string err;
};

// Standard error goes through a temporary file of its own, so a test can show that standard output
// holds the result and nothing else.
Separated runSeparated(const std::vector<std::string>& args)
{
    std::string errPath = (std::filesystem::temp_directory_path() / "ktohost-stderr-XXXXXX").string();
    // mkstemp() replaces the X characters in place, so the string has to be writable, and it
    // creates the file, so that no two runs share one.
    const int fd = mkstemp(errPath.data());
    EXPECT_GE(fd, 0);
    // Only the name is needed from here on; the runner is given the path.
    close(fd);
    Separated separated;
    {
        // The inner block destroys the runner before its error file is read and removed.
        RunnerRun run(args, errPath);
        separated.status = run.finish(kRunLimit).value_or(-1);
        for (const auto& line : run.texts()) separated.out += line + "\n";
    }
    separated.err = runnertest::FileBytes(errPath);
    std::filesystem::remove(errPath);
    return separated;
}

// The local ports of the UDP sockets that process pid (a child of the test)
// holds: each of its descriptors is duplicated with pidfd_getfd and asked for
// its address, so nothing machine-wide is read and the time taken does not
// grow with the machine's other sockets.
std::set<std::uint16_t> udpPortsOf(pid_t pid)
{
    std::set<std::uint16_t> ports;
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // An empty set stands for failure as well as for a process without such sockets. That also
    // covers a process that has already gone, so a caller may ask at any moment.
    if (process < 0) return ports;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* dir = opendir(fds.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            // Passes over the entries for the folder itself and its parent; the other names are
            // descriptor numbers.
            if (entry->d_name[0] == '.') continue;
            const int copy =
                static_cast<int>(::syscall(SYS_pidfd_getfd, process, std::atoi(entry->d_name), 0));
            // The process goes on running, so a descriptor can be closed between the listing and
            // this call; it is skipped.
            if (copy < 0) continue;
            int type = 0;
            socklen_t typeLength = sizeof type;
            sockaddr_in local{};
            socklen_t localLength = sizeof local;
            // The order narrows step by step: files and pipes fail getsockopt(), TCP sockets have
            // another type, and datagram sockets of another family are dropped by the last test,
            // before the address is read as IPv4.
            if (getsockopt(copy, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 &&
                type == SOCK_DGRAM &&
                getsockname(copy, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
                local.sin_family == AF_INET)
                ports.insert(ntohs(local.sin_port));
            // The copy refers to the same socket. Left open, it would keep the port taken after
            // the process closed its own, and repeated calls would use up the test's descriptors.
            close(copy);
        }
        closedir(dir);
    }
    close(process);
    return ports;
}

TEST(CommissioningCommand, DiscoverFindsTheBuiltInSimulatorAndABroadcastOne)
{
    // Without an address option the discovery asks the simulator built into ktohost, so no other
    // process is needed.
    const Finished builtIn = runToEnd({"--discover", "--timeout", "500"});
    EXPECT_EQ(0, builtIn.status) << joined(builtIn);
    EXPECT_TRUE(hasLine(builtIn, "1 device found, 1 with all 4 points of the probe")) << joined(builtIn);

    bacnet::BacnetSimulator::Options options;
    options.device.instance = 4242;
    // The device still answers Who-Is but lacks one of the four points, so it counts as found and
    // not as complete, and the status becomes 1.
    options.absentPoints = {3000368};
    bacnet::BacnetSimulator lacking(options);
    const Finished found = runToEnd({"--discover", "--bind", "127.0.0.1", "--broadcast",
                                     "127.255.255.255:" + std::to_string(lacking.port()),
                                     "--timeout", "500"});
    EXPECT_EQ(1, found.status) << joined(found);
    EXPECT_TRUE(hasLine(found, "1 device found, 0 with all 4 points of the probe")) << joined(found);
    // The device's row follows the first line of the table; at() throws if the output is shorter.
    const std::string& first = found.lines.at(1);
    EXPECT_EQ(0u, first.rfind("4242 ", 0)) << joined(found);
    // The spaces on both sides make sure the whole address is matched and not the beginning of one
    // with a longer port.
    EXPECT_NE(std::string::npos, first.find(" " + lacking.endpoint().text() + " ")) << joined(found);
    EXPECT_NE(std::string::npos, joined(found).find("analog-input 3000368  missing  error: object/unknown-object"))
        << joined(found);
}

// --emit-site writes the probes found, leaving out a device that lacks a
// point and an instance heard from two addresses; --check-settings accepts
// the file and --site runs it, reading each probe at its address.
TEST(CommissioningCommand, EmitSiteWritesTheProbesFoundAsASiteFileThatRuns)
{
    // Builds the settings of one simulator. The tab in the name is there on purpose: it must not
    // reach the site file as a raw control character.
    auto options = [](std::uint32_t instance, std::set<std::uint32_t> absent) {
        bacnet::BacnetSimulator::Options settings;
        settings.device.instance = instance;
        settings.device.name = "probe " + std::to_string(instance) + "\t!";
        settings.absentPoints = std::move(absent);
        return settings;
    };
    // Five simulators cover the cases: 11 and 12 are complete, 13 lacks a point, and 14 is served
    // twice from different addresses. Two probes should remain.
    bacnet::BacnetSimulator first(options(11, {}));
    bacnet::BacnetSimulator second(options(12, {}));
    bacnet::BacnetSimulator lacking(options(13, {3000368}));
    bacnet::BacnetSimulator twin(options(14, {}));
    bacnet::BacnetSimulator twinAgain(options(14, {}));
    testsupport::TempWorkDir dir;
    std::vector<std::string> args = {"--discover", "--bind", "127.0.0.1", "--timeout", "500",
                                     "--emit-site", "found/site.json", "--json"};
    // Peers are asked at their own addresses, since the simulators have different ports and one
    // broadcast port would not reach them all.
    for (const auto* simulator : {&first, &second, &lacking, &twin, &twinAgain}) {
        args.push_back("--peer");
        args.push_back(simulator->endpoint().text());
    }
    // The folder has to exist beforehand; ktohost refuses a site file in a missing one.
    std::filesystem::create_directory("found");
    const Separated discovery = runSeparated(args);
    // The status is 0 although one device lacks a point, unlike the discovery that found no
    // complete device.
    EXPECT_EQ(0, discovery.status) << discovery.err;
    EXPECT_NE(std::string::npos,
              discovery.err.find("host: site file found/site.json written: 2 probes, 2 left out: "
                                 "their instance answered from more than one address"))
        << discovery.err;

    Json::Value site;
    std::string errors;
    std::ifstream in("found/site.json");
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &site, &errors)) << errors;
    // An assertion, because the loop below reads exactly two entries.
    ASSERT_EQ(2u, site["devices"].size());
    for (unsigned int i = 0; i < 2; ++i) {
        const Json::Value& device = site["devices"][i];
        // The data ID is taken from the device instance: the first entry has 11 and the second 12,
        // in the order of the instances.
        EXPECT_EQ(11 + i, device["data_id"].asUInt());
        EXPECT_EQ((i == 0 ? first : second).endpoint().text(), device["peer"].asString());
        // In the source \\t is a backslash followed by the letter t, so the label must show the
        // tab in escaped form.
        EXPECT_EQ("probe " + std::to_string(11 + i) + "\\t!", device["label"].asString());
        // The default settings, by a path that holds from anywhere.
        const std::filesystem::path settings = device["settings"].asString();
        // The site file lies in a subfolder, so a relative path could be resolved against the
        // wrong folder.
        EXPECT_TRUE(settings.is_absolute() && std::filesystem::exists(settings)) << settings;
        EXPECT_EQ("settings-mode5.json", settings.filename());
    }

    // The file just written is fed back to the program, first to the check and then to a run, so
    // writer and reader cannot drift apart unnoticed.
    const Finished check = runToEnd({"--check-settings", "found/site.json"});
    EXPECT_EQ(0, check.status) << joined(check);
    const Finished run = runToEnd({"--site", "found/site.json", "--rounds", "1", "--history", "h.db"});
    EXPECT_EQ(0, run.status) << joined(run);
    EXPECT_TRUE(hasLine(run, "host: every device completed 1 round(s); stopped")) << joined(run);

    // Nothing found: nothing written, and a file that is no regular file is
    // refused before anything is sent.
    const Separated none = runSeparated({"--discover", "--bind", "127.0.0.1", "--timeout", "200",
                                         "--peer", "127.0.0.1:9", "--emit-site", "none.json"});
    // Having found nothing is reported on standard error and must not leave an empty site file,
    // which the next check confirms.
    EXPECT_NE(std::string::npos, none.err.find("host: --emit-site none.json: no probe found, nothing written"))
        << none.err;
    EXPECT_FALSE(std::filesystem::exists("none.json"));
    // The folder made earlier in this test serves as the unsuitable target.
    const Separated folder = runSeparated({"--discover", "--bind", "127.0.0.1", "--peer", "127.0.0.1:9",
                                           "--emit-site", "found"});
    EXPECT_EQ(2, folder.status);
    EXPECT_NE(std::string::npos, folder.err.find("--emit-site found: exists and is not a regular file"))
        << folder.err;
}

TEST(CommissioningCommand, PeerDeviceInstanceIsResolvedBeforeTheRunOrTheRunDoesNotStart)
{
    // With default options the simulator answers as device 3000000, the instance asked for below.
    bacnet::BacnetSimulator simulator;
    const std::string broadcast = "127.255.255.255:" + std::to_string(simulator.port());
    testsupport::TempWorkDir dir;
    const std::string history = "h.db";

    const Finished resolved = runToEnd({"--peer", "device:3000000", "--broadcast", broadcast,
                                        "--timeout", "1000", "--rounds", "1", "--history", history});
    EXPECT_EQ(0, resolved.status) << joined(resolved);
    // The resolved address is printed, so the user sees which device the run will read.
    EXPECT_TRUE(hasLine(resolved, "host: device:3000000 is " + simulator.endpoint().text()))
        << joined(resolved);

    // The simulator does not answer for the next instance, so the question runs into its limit of
    // 300 ms.
    const Finished unknown = runToEnd({"--peer", "device:3000001", "--broadcast", broadcast,
                                       "--timeout", "300", "--rounds", "1", "--history", history});
    EXPECT_EQ(1, unknown.status) << joined(unknown);
    // The complete output is this one line: it names the instance, the waiting time and where the
    // question went, and no line of a started run follows. The history file is not looked at, as
    // the first run already used it.
    EXPECT_EQ((std::vector<std::string>{
                  "ktohost: --peer device:3000001: device 3000001: no I-Am within 300 ms "
                  "(Who-Is broadcast to " + broadcast + " on lo, from any local address)"}),
              unknown.lines);
}

// Someone else on the network answers the Who-Is for the instance too, from
// another address: the run is refused, naming both, and starts nothing; with
// --prefer naming the simulator it reads the simulator.
TEST(CommissioningCommand, PeerDeviceInstanceAnsweredFromTwoAddressesIsRefusedUnlessOneIsPreferred)
{
    bacnet::BacnetSimulator simulator;
    const std::string broadcast = "127.255.255.255:" + std::to_string(simulator.port());
    testsupport::TempWorkDir dir;
    // Port 0 lets the system choose, so the forged answers come from an address different from the
    // simulator's.
    bacnet::UdpSocket forger(bacnet::Endpoint{0x7F000001, 0});
    const std::string forged = forger.local().text();
    const std::vector<std::string> run = {"--peer", "device:3000000", "--broadcast", broadcast,
                                          "--timeout", "5000", "--rounds", "1", "--history", "h.db"};

    // The refused run must come first: it checks that there is no h.db, and the preferred run,
    // which uses the same folder, would have left one.
    for (const bool prefer : {false, true}) {
        std::vector<std::string> args = run;
        if (prefer) args.insert(args.end(), {"--prefer", simulator.endpoint().text()});
        RunnerRun ktohost(args, true);
        // The forged I-Am goes to every UDP socket ktohost holds, again and
        // again until it ends: whichever socket sends the Who-Is gets one
        // within milliseconds, well inside the settle window.
        std::atomic<bool> ended{false};
        std::atomic<int> sent{0};
        // The thread uses local variables by reference, so it has to be joined before this pass of
        // the loop ends.
        std::thread forging([&] {
            while (!ended) {
                // The ports are looked up afresh in each round, because ktohost may open its
                // sockets at any time after it starts. Once it has ended the set is empty and the
                // loop just waits for the flag.
                for (const std::uint16_t port : udpPortsOf(ktohost.process().pid()))
                    if (forger.sendTo(bacnet::encodeIAm({3000000, 1476, 3, 0}), {0x7F000001, port}))
                        ++sent;
                std::this_thread::sleep_for(5ms);
            }
        });
        const int status = ktohost.finish(kRunLimit).value_or(-1);
        ended = true;
        forging.join();
        // Checked after the join: an assertion leaves the function, and destroying a thread that
        // is still joinable would end the whole test program. Without one forged answer sent, the
        // checks below would prove nothing.
        ASSERT_GT(sent.load(), 0) << "ktohost held no UDP socket";
        Finished finished{status, ktohost.texts()};
        const std::string a = std::min(forged, simulator.endpoint().text());
        const std::string b = std::max(forged, simulator.endpoint().text());
        if (prefer) {
            EXPECT_EQ(0, status) << joined(finished);
            EXPECT_TRUE(hasLine(finished, "host: device:3000000 is " + simulator.endpoint().text()))
                << joined(finished);
            // The checks after this point describe the refusal and do not apply to a run that was
            // allowed to start.
            continue;
        }
        EXPECT_EQ(1, status) << joined(finished);
        EXPECT_EQ((std::vector<std::string>{
                      "ktohost: --peer device:3000000: device 3000000 answered from 2 addresses: " +
                      a + ", " + b + "; an I-Am does not prove who sent it: check the devices, "
                      "or choose one with --prefer ADDR"}),
                  finished.lines);
        // The refusal has to come before the history is created.
        EXPECT_FALSE(std::filesystem::exists("h.db"));
    }
}

// A stop while the Who-Is waits for its answer, or the registration with a
// BBMD for its BVLC-Result, ends the run at once, with nothing created;
// before, it waited out the whole --timeout. A registration waited out would
// end in its own failure (status 1), not in the stop.
TEST(CommissioningCommand, AStopDuringResolutionEndsTheRunAtOnce)
{
    // The same steps must hold for both waits: for the answer to a broadcast and for the reply to
    // a registration.
    for (const char* where : {"--broadcast", "--bbmd"}) {
        SCOPED_TRACE(where);
        // The Who-Is (or the registration) goes to a socket of the test's,
        // which never answers: once it arrives, ktohost is waiting.
        bacnet::UdpSocket nobody(bacnet::Endpoint{0x7F000001, 0});
        testsupport::TempWorkDir dir;
        // The time-out of 20 s is twice the limit used below, so a run that waits it out cannot
        // pass.
        RunnerRun run({"--peer", "device:3000009", where, nobody.local().text(), "--timeout",
                       "20000", "--history", "h.db"},
                      true);
        // Receiving the request shows that ktohost has reached the waiting step; a signal sent
        // earlier would test its start instead.
        ASSERT_TRUE(nobody.receive(10s)) << "nothing came";
        const auto stoppedAt = runnertest::Clock::now();
        ASSERT_TRUE(run.process().signal(SIGTERM));
        const auto status = run.finish(10s);
        EXPECT_LT(runnertest::Clock::now() - stoppedAt, 10s);
        // A stop that was asked for counts as a normal end, so the status is 0.
        EXPECT_EQ(0, status.value_or(-1));
        EXPECT_EQ((std::vector<std::string>{"host: stopping on SIGTERM",
                                            "host: stopped by SIGTERM while resolving device:3000009"}),
                  run.texts());
        EXPECT_FALSE(std::filesystem::exists("h.db"));
    }
}

// --json and --csv print the discovery and nothing else on standard output.
TEST(CommissioningCommand, DiscoverAsJsonOrCsvForScripts)
{
    // The two streams are kept apart because a script would parse standard output directly; one
    // stray line there would break the JSON.
    const Separated json = runSeparated({"--discover", "--timeout", "500", "--json"});
    EXPECT_EQ(0, json.status) << json.err;
    Json::Value parsed;
    std::string errors;
    std::istringstream in(json.out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &parsed, &errors)) << json.out;
    ASSERT_EQ(1u, parsed["devices"].size()) << json.out;
    EXPECT_EQ("degrees-celsius", parsed["devices"][0]["points"][0]["units_name"].asString());
    // The notice about the built-in simulator is still given, but on standard error.
    EXPECT_EQ(0u, json.err.rfind("host: built-in BACnet/IP simulator serving on ", 0)) << json.err;

    const Separated csv = runSeparated({"--discover", "--timeout", "500", "--csv"});
    EXPECT_EQ(0, csv.status) << csv.err;
    const auto lines = runnertest::SplitLines(csv.out);
    // One heading and four rows, one for each point of the single device.
    ASSERT_EQ(5u, lines.size()) << csv.out;
    EXPECT_EQ(0u, lines[0].rfind("device,device_name,address,", 0)) << csv.out;
    EXPECT_EQ(0u, lines[1].rfind("3000000,ktosim,127.0.0.1:", 0)) << csv.out;

    // Finding nothing gives status 1, yet standard output still holds a valid document with an
    // empty list, so a script can parse it without a special case.
    const Separated none = runSeparated({"--discover", "--timeout", "200", "--json", "--bind",
                                         "127.0.0.1", "--broadcast", "127.255.255.255:9"});
    EXPECT_EQ(1, none.status);
    std::istringstream empty(none.out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), empty, &parsed, &errors)) << none.out;
    EXPECT_EQ(0u, parsed["devices"].size());
    EXPECT_EQ("ktohost: no device answered Who-Is within 200 ms (Who-Is broadcast to "
              "127.255.255.255:9 on lo, from 127.0.0.1 on lo)\n",
              none.err);
}

TEST(CommissioningCommand, CheckSettingsExitsWithTheCheckStatus)
{
    const std::string cases = SETTINGS_CASES_DIR;
    testsupport::TempWorkDir dir;
    // A folder and, below, a file of no bytes: both exist, so their messages must differ from the
    // one for a missing file.
    std::filesystem::create_directory("a-folder");
    std::ofstream("empty.json").flush();
    // The rows show the three statuses: 0 without warnings, 1 with at least one, and 2 when the
    // file cannot be used, in which case standard output is empty and the reason is on standard
    // error.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* lastLine;  // of standard output
        std::string error;     // all of standard error
    } table[] = {
        {{"--check-settings", cases + "/mode5-rules/settings.json"}, 0, "no warnings", ""},
        {{"--check-settings", cases + "/unknown-keys/settings.json"}, 1, "4 warnings", ""},
        {{"--check-settings", cases + "/mode1-signal-file/settings.json", "--ini",
          cases + "/mode1-signal-file/ini"}, 1, "1 warning", ""},
        {{"--check-settings", EXAMPLES_DIR "/settings-mode1.json", "--ini", EXAMPLES_DIR "/ini"}, 0,
         "no warnings", ""},
        {{"--check-settings", cases + "/not-json/settings.json"}, 2, "",
         "ktohost: --check-settings " + cases + "/not-json/settings.json: not JSON: * Line 2, "
         "Column 1: Missing ',' or '}' in object declaration\n"},
        {{"--check-settings", "missing.json"}, 2, "",
         "ktohost: --check-settings missing.json: cannot be read: No such file or directory\n"},
        {{"--check-settings", "a-folder"}, 2, "", "ktohost: --check-settings a-folder: is a directory\n"},
        {{"--check-settings", "empty.json"}, 2, "", "ktohost: --check-settings empty.json: is empty\n"},
    };
    for (const auto& c : table) {
        const Separated finished = runSeparated(c.args);
        EXPECT_EQ(c.status, finished.status) << c.args.at(1) << "\n" << finished.out << finished.err;
        const auto lines = runnertest::SplitLines(finished.out);
        // back() must not be called on an empty vector, so no output counts as an empty last line,
        // which the rows with status 2 expect.
        EXPECT_EQ(c.lastLine, lines.empty() ? std::string() : lines.back()) << c.args.at(1);
        EXPECT_EQ(c.error, finished.err) << c.args.at(1);
    }
}

// Without a signal file, the mode-1 warning says how to name the folder and
// where the examples' signal files are.
TEST(CommissioningCommand, CheckSettingsWithoutSignalFileNamesIniAndTheExamples)
{
    testsupport::TempWorkDir dir;
    // No --ini is given, and the fresh working folder has no ini folder, so the check finds no
    // signal file.
    const Separated finished =
        runSeparated({"--check-settings", EXAMPLES_DIR "/settings-mode1.json"});
    EXPECT_EQ(1, finished.status);
    const auto lines = runnertest::SplitLines(finished.out);
    // The warning is the last line but one, before the count. With fewer than two lines the
    // subtraction below would wrap round to a huge index.
    ASSERT_GE(lines.size(), 2u) << finished.out;
    const std::string& warning = lines[lines.size() - 2];
    EXPECT_EQ(0u, warning.rfind("warning: no signal file in ./ini/: rounds check no analog signal; "
                                "--ini DIR names the folder the plug-in takes as its ./ini/ "
                                "(the examples' signal files: ", 0))
        << warning;
    // The folder follows the last colon and space, and the closing bracket is cut off after being
    // checked.
    const std::string shown = warning.substr(warning.rfind(": ") + 2);
    ASSERT_EQ(')', shown.back()) << warning;
    const std::filesystem::path folder = shown.substr(0, shown.size() - 1);
    // The folder named in the message may differ from the one in the source tree, so it is
    // compared by content: each file of the examples must be there too.
    for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR "/ini"))
        EXPECT_TRUE(std::filesystem::exists(folder / entry.path().filename())) << warning;
}

TEST(CommissioningCommand, UsageErrorsAreRefusedBeforeAnythingIsSent)
{
    // Some rows combine options that are valid on their own but not together. The first one is a
    // matter of range: 4194304 is one above the highest instance accepted.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } table[] = {
        {{"--discover", "--peer", "device:4194304"},
         "--peer: device:4194304: the device instance must be in 0..4194303"},
        {{"--peer", "device:17", "--rounds", "1"},
         "--peer device:17: its Who-Is needs --bind ADDR (broadcast on its interface), "
         "--broadcast ADDR[:PORT] or --bbmd HOST:PORT"},
        {{"--bind", "127.0.0.1", "--rounds", "1"},
         "--bind belongs to a run with --peer device:INSTANCE, a run with --site or --discover, not to a run on the "
         "built-in simulator"},
        {{"--check-settings", "x.json", "--discover"},
         "--check-settings and --discover are two modes; give one of them"},
        {{"--discover", "--broadcast", "127.255.255.255:0"},
         "--broadcast 127.255.255.255:0: address \"127.255.255.255:0\" has port outside 1..65535"},
        {{"--csv", "--rounds", "1"}, "--csv belongs to --discover or --history-dump, not to a run"},
        {{"--discover", "--json", "--csv"}, "--json and --csv: choose one"},
        {{"--json", "--rounds", "1"}, "--json belongs to --discover, not to a run"},
        {{"--prefer", "127.0.0.1:40000", "--rounds", "1"},
         "--prefer belongs to a run with --peer device:INSTANCE, not to a run on the built-in "
         "simulator"},
        {{"--discover", "--peer", "device:5", "--bind", "127.0.0.1", "--prefer", "127.0.0.1:40000"},
         "--prefer belongs to a run with --peer device:INSTANCE, not to --discover"},
    };
    // The first line is compared in full, and status 2 sets these refusals apart from a run that
    // failed.
    for (const auto& c : table) {
        const Finished finished = runToEnd(c.args);
        EXPECT_EQ(2, finished.status) << joined(finished);
        ASSERT_FALSE(finished.lines.empty());
        EXPECT_EQ(std::string("ktohost: ") + c.error, finished.lines.front());
    }
}

}  // namespace
