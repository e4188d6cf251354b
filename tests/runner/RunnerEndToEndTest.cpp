#include <csignal>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "RunnerRun.h"
#include "support/TempWorkDir.h"

namespace {

using namespace std::chrono_literals;
using runnertest::Find;
using runnertest::QueryRows;
using runnertest::RunnerRun;

const char* const kServing = "host: built-in BACnet/IP simulator serving on ";
const char* const kPassStart = "hzqr_tvkprobe3::RefreshStatus";

std::string PeerOf(const RunnerRun& run)
{
    const int at = run.find(kServing);
    return at < 0 ? std::string() : run.lines()[at].text.substr(std::string(kServing).size());
}

// The plug-in's five lines of a pass reading the four points.
std::vector<std::string> PassLines(const std::string& peer, const std::vector<std::string>& values)
{
    std::vector<std::string> lines{kPassStart};
    for (std::size_t i = 0; i < values.size(); ++i)
        lines.push_back(peer + " get 0 " + std::to_string(3000367 + i) + " value:" + values[i]);
    return lines;
}

std::vector<std::string> LinesAt(const std::vector<std::string>& lines, int from, std::size_t n)
{
    if (from < 0 || from + n > lines.size()) return {};
    return std::vector<std::string>(lines.begin() + from, lines.begin() + from + n);
}

// The collection time at the end of a "host: ... SendSP" line.
std::string CollectedOf(const std::string& line)
{
    const auto at = line.rfind(", collected ");
    return at == std::string::npos ? std::string() : line.substr(at + 12);
}

const std::string kSentAt15 = "host: device 1 SendSP 5156: data id 1, values 21.5 17.5 55 96.25, collected ";

}  // namespace

// At 15 s the built-in simulator serves 21.5, 17.5, 55, 96.25; at 40 s 21.5,
// 30, 45.66987, 90.
TEST(Runner, TwoRoundsOnTheBuiltInSimulatorThenARestartRestoresTheNewestRecord)
{
    testsupport::TempWorkDir dir;
    RunnerRun first({"--rounds", "2", "--sim-at", "15", "--history", "h.db"});
    ASSERT_EQ(0, first.finish(40s));
    const std::string peer = PeerOf(first);
    ASSERT_FALSE(peer.empty());
    EXPECT_EQ(2u, first.count(kPassStart));
    const auto lines = first.samplingTexts();
    std::vector<std::string> collected;
    for (int pass = Find(lines, kPassStart); pass >= 0; pass = Find(lines, kPassStart, pass + 1)) {
        EXPECT_EQ(PassLines(peer, {"21.5", "17.5", "55", "96.25"}), LinesAt(lines, pass, 5));
        const auto round = LinesAt(lines, pass + 5, 4);
        ASSERT_EQ(4u, round.size());
        EXPECT_EQ(0u, round[0].rfind(kSentAt15, 0)) << round[0];
        collected.push_back(CollectedOf(round[0]));
        EXPECT_EQ("rvSize is 0", round[1]);
        EXPECT_EQ("host: device 1 DoBatchCheckThreshold 0 rule(s)", round[2]);
        EXPECT_EQ(0u, round[3].rfind("host: device 1 history saved as row ", 0)) << round[3];
    }
    EXPECT_EQ("host: every device completed 2 round(s); stopped", first.texts().back());
    const std::vector<std::vector<std::string>> saved{
        {"1", "21.5", "17.5", "55.0", "96.25", collected.at(0), "27"},
        {"1", "21.5", "17.5", "55.0", "96.25", collected.at(1), "27"}};
    EXPECT_EQ(saved, QueryRows("h.db", "SELECT data_id, value1, value2, value3, value4, "
                                       "collected_at, length(record) FROM device_history ORDER BY id"));

    RunnerRun second({"--rounds", "1", "--sim-at", "40", "--history", "h.db"});
    ASSERT_EQ(0, second.finish(40s));
    const auto again = second.samplingTexts();
    const int restoring = Find(again, "host: device 1 restoring its newest history record: ");
    const int restored = Find(again, "host: device 1 SendSP ");
    const int pass = Find(again, kPassStart);
    ASSERT_GE(restoring, 0);
    ASSERT_GT(pass, 0);
    EXPECT_EQ("host: device 1 restoring its newest history record: data id 1, values 21.5 17.5 55 "
              "96.25, collected " + collected.at(1),
              again[restoring]);
    EXPECT_LT(restoring, restored);
    EXPECT_LT(restored, pass);
    EXPECT_EQ(0u, again[restored].rfind(kSentAt15, 0));
    EXPECT_EQ(PassLines(PeerOf(second), {"21.5", "30", "45.6699", "90"}), LinesAt(again, pass, 5));
    EXPECT_EQ(0u, again.at(pass + 5).rfind(
                      "host: device 1 SendSP 5156: data id 1, values 21.5 30 45.66987 90, collected ", 0));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"4", "17.5"}, {"4", "30.0"}}),
              QueryRows("h.db", "SELECT (SELECT count(*) FROM device_history), value2 "
                                "FROM device_history WHERE id >= 3 ORDER BY id"));
}

class RunnerSettings : public ::testing::TestWithParam<const char*> {};

TEST_P(RunnerSettings, EveryDeviceStartsInTheModeAndCompletesARound)
{
    const std::string mode = GetParam();
    testsupport::TempWorkDir dir;
    std::ifstream ini(EXAMPLES_DIR "/ini/hzqr_tvkprobe3.ini");
    dir.write("ini/hzqr_tvkprobe3.ini", std::string(std::istreambuf_iterator<char>(ini), {}));
    RunnerRun run({"--devices", "2", "--data-id", "40", "--rounds", "1", "--sim-at", "15",
                   "--settings", EXAMPLES_DIR "/settings-mode" + mode + ".json", "--history", "h.db"});
    ASSERT_EQ(0, run.finish(40s));
    for (const std::string id : {"40", "41"}) {
        EXPECT_EQ(1u, run.count("InitSetting " + id + " b_mode_:" + mode));
        EXPECT_EQ(1u, run.count("host: device " + id + " SendSP 5156: data id " + id +
                                ", values 21.5 17.5 55 96.25, collected "));
    }
    EXPECT_EQ(2u, run.count(kPassStart));
    EXPECT_EQ(mode == "1" ? 2u : 0u, run.count("parse ini/yaml filename:./ini/hzqr_tvkprobe3.ini"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"40", "1"}, {"41", "1"}}),
              QueryRows("h.db", "SELECT data_id, count(*) FROM device_history GROUP BY data_id"));
}

INSTANTIATE_TEST_SUITE_P(Modes, RunnerSettings, ::testing::Values("1", "3", "5"));

TEST(Runner, AStopSignalEndsTheRunBeforeTheNextPass)
{
    for (const auto& [number, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}}) {
        SCOPED_TRACE(name);
        testsupport::TempWorkDir dir;
        RunnerRun run({"--history", "h.db"});
        ASSERT_TRUE(run.readUntil(
            [](const std::string& line) { return line.rfind("host: device 1 history saved", 0) == 0; },
            20s));
        ASSERT_TRUE(run.process().signal(number));
        // Well inside the 5-second pause before the next pass.
        ASSERT_EQ(0, run.finish(4s));
        EXPECT_EQ(1u, run.count(kPassStart));
        EXPECT_EQ(std::string("host: stopped by ") + name, run.texts().back());
    }
}

TEST(Runner, RefusesWhatItCannotRunWithAClearMessage)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"--devices", "0"}, 2, "ktohost: --devices needs an integer in 1..100000, got \"0\""},
        {{"--rounds", "-1"}, 2, "ktohost: --rounds needs an integer"},
        {{"--apdu-timeout"}, 2, "ktohost: --apdu-timeout needs a value"},
        {{"--frobnicate"}, 2, "ktohost: unknown option \"--frobnicate\""},
        {{"--peer", "127.0.0.1:47808", "--sim-at", "3"}, 2, "ktohost: --sim-at applies to the built-in"},
        {{"--peer", "127.0.0.1:0"}, 1, "ktohost: address \"127.0.0.1:0\" has port outside 1..65535"},
        {{"--settings", "missing.json"}, 1, "ktohost: cannot read the settings missing.json"},
        {{"--plugin", "./missing.so"}, 1, "ktohost: cannot load the plug-in: ./missing.so"},
        {{"--history", "notes.txt"}, 1, "ktohost: history notes.txt: not an SQLite database; left untouched"},
    };
    testsupport::TempWorkDir dir;
    const std::string notes = "these are notes, not a history\n";
    dir.write("notes.txt", notes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> args{"--history", "h.db"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunnerRun run(args, true);
        EXPECT_EQ(c.exitCode, run.finish(20s));
        EXPECT_EQ(0u, run.count(kPassStart));
        EXPECT_EQ(1u, run.count(c.message)) << ::testing::PrintToString(run.texts());
    }
    EXPECT_EQ(notes, runnertest::FileBytes("notes.txt"));
}

TEST(Runner, HelpNamesEveryOption)
{
    RunnerRun run({"--help"});
    ASSERT_EQ(0, run.finish(10s));
    std::string text;
    for (const auto& line : run.texts()) text += line + "\n";
    EXPECT_EQ(0u, text.rfind("usage: ktohost", 0));
    for (const char* option : {"--plugin PATH", "--devices N", "--data-id FIRST", "--peer HOST:PORT",
                               "--apdu-timeout MS", "--settings FILE", "--rounds N", "--history FILE",
                               "--sim-at SECONDS", "--help"})
        EXPECT_NE(std::string::npos, text.find(option)) << option;
}

TEST(Runner, RunFromTheBuildTreeItTakesTheBuiltPluginAndExamples)
{
    RunnerRun run({"--help"});
    ASSERT_EQ(0, run.finish(10s));
    const auto built = std::filesystem::canonical(PLUGIN_PATH).parent_path().parent_path();
    EXPECT_EQ("Defaults from the build tree layout: plug-in " + (built / "plugin/hzqr_tvkprobe3.so").string() +
                  ", examples " + (built / "examples").string(),
              run.texts().back());
}
