// ktohost's commissioning commands end to end: --discover against the
// built-in simulator and a simulator found by broadcast, --peer
// device:INSTANCE before a run, and --check-settings with its exit statuses.

#include <gtest/gtest.h>

#include "RunnerRun.h"
#include "bacnet/bacnet_simulator.h"
#include "support/TempWorkDir.h"

using namespace std::chrono_literals;
using runnertest::RunnerRun;

namespace {

constexpr auto kRunLimit = 30s;

struct Finished {
    int status = -1;
    std::vector<std::string> lines;
};

Finished runToEnd(const std::vector<std::string>& args)
{
    RunnerRun run(args, true);
    Finished finished;
    finished.status = run.finish(kRunLimit).value_or(-1);
    finished.lines = run.texts();
    return finished;
}

bool hasLine(const Finished& finished, const std::string& text)
{
    return std::find(finished.lines.begin(), finished.lines.end(), text) != finished.lines.end();
}

std::string joined(const Finished& finished)
{
    std::string text;
    for (const auto& line : finished.lines) text += line + "\n";
    return text;
}

TEST(CommissioningCommand, DiscoverFindsTheBuiltInSimulatorAndABroadcastOne)
{
    const Finished builtIn = runToEnd({"--discover", "--timeout", "500"});
    EXPECT_EQ(0, builtIn.status) << joined(builtIn);
    EXPECT_TRUE(hasLine(builtIn, "1 device found, 1 with all 4 points of the probe")) << joined(builtIn);

    bacnet::BacnetSimulator::Options options;
    options.device.instance = 4242;
    options.absentPoints = {3000368};
    bacnet::BacnetSimulator lacking(options);
    const Finished found = runToEnd({"--discover", "--bind", "127.0.0.1", "--broadcast",
                                     "127.255.255.255:" + std::to_string(lacking.port()),
                                     "--timeout", "500"});
    EXPECT_EQ(1, found.status) << joined(found);
    EXPECT_TRUE(hasLine(found, "1 device found, 0 with all 4 points of the probe")) << joined(found);
    const std::string& first = found.lines.at(1);
    EXPECT_EQ(0u, first.rfind("4242 ", 0)) << joined(found);
    EXPECT_NE(std::string::npos, first.find(" " + lacking.endpoint().text() + " ")) << joined(found);
    EXPECT_NE(std::string::npos, joined(found).find("analog-input 3000368  missing  error: object/unknown-object"))
        << joined(found);
}

TEST(CommissioningCommand, PeerDeviceInstanceIsResolvedBeforeTheRunOrTheRunDoesNotStart)
{
    bacnet::BacnetSimulator simulator;
    const std::string broadcast = "127.255.255.255:" + std::to_string(simulator.port());
    testsupport::TempWorkDir dir;
    const std::string history = "h.db";

    const Finished resolved = runToEnd({"--peer", "device:3000000", "--broadcast", broadcast,
                                        "--timeout", "1000", "--rounds", "1", "--history", history});
    EXPECT_EQ(0, resolved.status) << joined(resolved);
    EXPECT_TRUE(hasLine(resolved, "host: device:3000000 is " + simulator.endpoint().text()))
        << joined(resolved);

    const Finished unknown = runToEnd({"--peer", "device:3000001", "--broadcast", broadcast,
                                       "--timeout", "300", "--rounds", "1", "--history", history});
    EXPECT_EQ(1, unknown.status) << joined(unknown);
    EXPECT_EQ((std::vector<std::string>{
                  "ktohost: --peer device:3000001: device 3000001: no I-Am within 300 ms "
                  "(Who-Is sent to " + broadcast + ")"}),
              unknown.lines);
}

TEST(CommissioningCommand, CheckSettingsExitsWithTheCheckStatus)
{
    const std::string cases = SETTINGS_CASES_DIR;
    const struct {
        std::vector<std::string> args;
        int status;
        const char* lastLine;
    } table[] = {
        {{"--check-settings", cases + "/mode5-rules/settings.json"}, 0, "no warnings"},
        {{"--check-settings", cases + "/unknown-keys/settings.json"}, 1, "4 warnings"},
        {{"--check-settings", cases + "/not-json/settings.json"}, 2,
         "not JSON: * Line 2, Column 1: Missing ',' or '}' in object declaration"},
        {{"--check-settings", cases + "/mode1-signal-file/settings.json", "--ini",
          cases + "/mode1-signal-file/ini"}, 1, "1 warning"},
        {{"--check-settings", EXAMPLES_DIR "/settings-mode1.json", "--ini", EXAMPLES_DIR "/ini"}, 0,
         "no warnings"},
        {{"--check-settings", "missing.json"}, 2, "ktohost: --check-settings missing.json: cannot be read"},
    };
    for (const auto& c : table) {
        const Finished finished = runToEnd(c.args);
        EXPECT_EQ(c.status, finished.status) << c.args.at(1) << "\n" << joined(finished);
        ASSERT_FALSE(finished.lines.empty()) << c.args.at(1);
        EXPECT_EQ(c.lastLine, finished.lines.back()) << c.args.at(1);
    }
}

TEST(CommissioningCommand, UsageErrorsAreRefusedBeforeAnythingIsSent)
{
    const struct {
        std::vector<std::string> args;
        const char* error;
    } table[] = {
        {{"--discover", "--peer", "device:4194304"},
         "--peer: device:4194304: the device instance must be in 0..4194303"},
        {{"--peer", "device:17", "--rounds", "1"},
         "--peer device:17: its Who-Is needs --bind ADDR (broadcast on its interface) or "
         "--broadcast ADDR[:PORT]"},
        {{"--bind", "127.0.0.1", "--rounds", "1"},
         "--bind belongs to a run with --peer device:INSTANCE or --discover, not to a run on the "
         "built-in simulator"},
        {{"--check-settings", "x.json", "--discover"},
         "--check-settings and --discover are two modes; give one of them"},
        {{"--discover", "--broadcast", "127.255.255.255:0"},
         "--broadcast 127.255.255.255:0: address \"127.255.255.255:0\" has port outside 1..65535"},
    };
    for (const auto& c : table) {
        const Finished finished = runToEnd(c.args);
        EXPECT_EQ(2, finished.status) << joined(finished);
        ASSERT_FALSE(finished.lines.empty());
        EXPECT_EQ(std::string("ktohost: ") + c.error, finished.lines.front());
    }
}

}  // namespace
