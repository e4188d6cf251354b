/*
 * Starts the runner as a process of its own and checks what it leaves behind: its output lines,
 * the history database and the JSON events. A fixed --sim-at makes the simulated values exact, so
 * whole lines can be compared, while ports and times are taken from the run or matched by prefix.
 * Each test waits in finish() for the exit code before it reads lines or files. The small helpers
 * find a pass in the output and cut out the lines around it.
 */
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <json/reader.h>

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

// Empty when the serving line is missing; otherwise all that follows the prefix, which is the
// address the plug-in's lines begin with.
std::string PeerOf(const RunnerRun& run)
{
    const int at = run.find(kServing);
    return at < 0 ? std::string() : run.lines()[at].text.substr(std::string(kServing).size());
}

// The plug-in's five lines of a pass reading the four points.
std::vector<std::string> PassLines(const std::string& peer, const std::vector<std::string>& values)
{
    std::vector<std::string> lines{kPassStart};
    // Points have consecutive instances, so the value at index 2 belongs to 3000369. The values
    // are given as the plug-in prints them.
    for (std::size_t i = 0; i < values.size(); ++i)
        lines.push_back(peer + " get 0 " + std::to_string(3000367 + i) + " value:" + values[i]);
    return lines;
}

// Gives an empty list when the range does not fit, so a failed Find can be passed on and shows up
// as a mismatch. The negative check comes first because from + n is computed unsigned.
std::vector<std::string> LinesAt(const std::vector<std::string>& lines, int from, std::size_t n)
{
    if (from < 0 || from + n > lines.size()) return {};
    return std::vector<std::string>(lines.begin() + from, lines.begin() + from + n);
}

// The collection time at the end of a "host: ... SendSP" line.
std::string CollectedOf(const std::string& line)
{
    const auto at = line.rfind(", collected ");
    // 12 is the length of ", collected " with its comma and both spaces.
    return at == std::string::npos ? std::string() : line.substr(at + 12);
}

// Ends before the time, which differs in each run, so lines are tested for beginning with it.
const std::string kSentAt15 = "host: device 1 SendSP 5156: data id 1, values 21.5 17.5 55 96.25, collected ";

}  // namespace

// At 15 s the built-in simulator serves 21.5, 17.5, 55, 96.25; at 40 s 21.5,
// 30, 45.66987, 90.
TEST(Runner, TwoRoundsOnTheBuiltInSimulatorThenARestartRestoresTheNewestRecord)
{
    // Declared before the runs, so it is destroyed after them.
    testsupport::TempWorkDir dir;
    RunnerRun first({"--rounds", "2", "--sim-at", "15", "--history", "h.db"});
    ASSERT_EQ(0, first.finish(40s));
    const std::string peer = PeerOf(first);
    ASSERT_FALSE(peer.empty());
    EXPECT_EQ(2u, first.count(kPassStart));
    const auto lines = first.samplingTexts();
    std::vector<std::string> collected;
    // The search resumes one line past the last hit, or it would find the same pass again. Each
    // pass takes five lines, and the round's four host lines follow directly at pass + 5.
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
    const auto all = first.texts();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ("host: every device completed 2 round(s); stopped", all[all.size() - 2]);
    EXPECT_EQ("host: device 1: 2 round(s), 0 failed pass(es), last values 21.5 17.5 55 96.25", all.back());
    // The database gives a real number as 55.0 where the host line prints 55. at() throws if the
    // loop above found fewer than two rounds.
    const std::vector<std::vector<std::string>> saved{
        {"1", "21.5", "17.5", "55.0", "96.25", collected.at(0), "27"},
        {"1", "21.5", "17.5", "55.0", "96.25", collected.at(1), "27"}};
    EXPECT_EQ(saved, QueryRows("h.db", "SELECT data_id, value1, value2, value3, value4, "
                                       "collected_at, length(record) FROM device_history ORDER BY id"));

    // The test cannot predict saved_at, so the expected row takes it from the database. The output
    // is the header and one line for each of the two records.
    RunnerRun csv({"--history-dump", "--csv", "--history", "h.db"});
    ASSERT_EQ(0, csv.finish(20s));
    EXPECT_EQ((std::vector<std::string>{
                  "id,data_id,saved_at,collected_at,ai-3000367,ai-3000368,ai-3000369,ai-3000370",
                  "1,1," + QueryRows("h.db", "SELECT saved_at FROM device_history WHERE id = 1").at(0).at(0) +
                      "," + collected.at(0) + ",21.5,17.5,55,96.25"}),
              LinesAt(csv.texts(), 0, 2));
    EXPECT_EQ(3u, csv.texts().size());

    // At 40 s three of the four values differ from the stored ones, so a restored record cannot be
    // mistaken for a fresh reading.
    RunnerRun second({"--rounds", "1", "--sim-at", "40", "--history", "h.db"});
    ASSERT_EQ(0, second.finish(40s));
    // The restored round's save is reported once committed, which may be
    // after the first pass has begun.
    std::vector<std::string> again;
    for (const auto& line : second.samplingTexts())
        if (line.rfind("host: device 1 history saved as row ", 0) != 0) again.push_back(line);
    // One save is for the restored record, the other for the new round.
    EXPECT_EQ(2u, second.count("host: device 1 history saved as row "));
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
    // The plug-in prints six significant digits, 45.6699, and the host seven, 45.66987.
    EXPECT_EQ(PassLines(PeerOf(second), {"21.5", "30", "45.6699", "90"}), LinesAt(again, pass, 5));
    EXPECT_EQ(0u, again.at(pass + 5).rfind(
                      "host: device 1 SendSP 5156: data id 1, values 21.5 30 45.66987 90, collected ", 0));
    // Rows 1 and 2 come from the first run. Row 3 is the restored record with 17.5, row 4 the new
    // one with 30, and the count of 4 repeats in both result rows.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"4", "17.5"}, {"4", "30.0"}}),
              QueryRows("h.db", "SELECT (SELECT count(*) FROM device_history), value2 "
                                "FROM device_history WHERE id >= 3 ORDER BY id"));
}

// The parameter is the mode as text, which goes into the settings file's name and the expected
// lines.
class RunnerSettings : public ::testing::TestWithParam<const char*> {};

TEST_P(RunnerSettings, EveryDeviceStartsInTheModeAndCompletesARound)
{
    const std::string mode = GetParam();
    testsupport::TempWorkDir dir;
    std::ifstream ini(EXAMPLES_DIR "/ini/hzqr_tvkprobe3.ini");
    // The plug-in opens ./ini/hzqr_tvkprobe3.ini by relative path, so the example is copied there.
    dir.write("ini/hzqr_tvkprobe3.ini", std::string(std::istreambuf_iterator<char>(ini), {}));
    RunnerRun run({"--devices", "2", "--data-id", "40", "--rounds", "1", "--sim-at", "15",
                   "--settings", EXAMPLES_DIR "/settings-mode" + mode + ".json", "--history", "h.db"});
    ASSERT_EQ(0, run.finish(40s));
    // Each reads a simulated device of its own, the second's values raised by 1.
    const std::pair<std::string, std::string> devices[] = {{"40", "21.5 17.5 55 96.25"},
                                                           {"41", "22.5 18.5 56 97.25"}};
    for (const auto& [id, values] : devices) {
        EXPECT_EQ(1u, run.count("InitSetting " + id + " b_mode_:" + mode));
        EXPECT_EQ(1u, run.count("host: device " + id + " SendSP 5156: data id " + id + ", values " +
                                values + ", collected "));
    }
    EXPECT_EQ(2u, run.count(kPassStart));
    // Only mode 1 reads the ini file, once for each of the two devices.
    EXPECT_EQ(mode == "1" ? 2u : 0u, run.count("parse ini/yaml filename:./ini/hzqr_tvkprobe3.ini"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"40", "1"}, {"41", "1"}}),
              QueryRows("h.db", "SELECT data_id, count(*) FROM device_history GROUP BY data_id"));
}

INSTANTIATE_TEST_SUITE_P(Modes, RunnerSettings, ::testing::Values("1", "3", "5"));

// The same facts as JSON lines, one per event, whatever --quiet leaves out
// of the host's lines.
TEST(Runner, EventsCarryEveryFactOfARunWithAFaultAndQuietKeepsOnlyFailuresAndTheSummary)
{
    testsupport::TempWorkDir dir;
    RunnerRun run({"--quiet", "--events", "events.jsonl", "--sim-fault", "3000368=abort:3", "--sim-at", "15",
                   "--apdu-timeout", "300", "--rounds", "1", "--history", "h.db"});
    ASSERT_EQ(0, run.finish(30s));

    std::vector<std::string> hostLines;
    for (const auto& line : run.texts())
        if (line.rfind("host: ", 0) == 0) hostLines.push_back(line);
    // Fatal, because the lines are indexed below.
    ASSERT_EQ(3u, hostLines.size()) << ::testing::PrintToString(hostLines);
    EXPECT_EQ(0u, hostLines[0].rfind("host: device 1 reading analog-input 3000368 from 127.0.0.1:", 0));
    EXPECT_NE(std::string::npos, hostLines[0].find(" failed: abort: out-of-resources"));
    EXPECT_EQ("host: every device completed 1 round(s); stopped", hostLines[1]);
    EXPECT_EQ(0u, hostLines[2].rfind("host: device 1: 1 round(s), 1 failed pass(es)", 0));
    EXPECT_EQ(1u, run.count("receive failed"));
    EXPECT_EQ(1u, run.count("rvSize is 0"));

    std::vector<std::string> kinds;
    std::map<std::string, Json::Value> first;
    for (const auto& line : runnertest::SplitLines(runnertest::FileBytes("events.jsonl"))) {
        Json::Value event;
        std::string errors;
        std::istringstream in(line);
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &event, &errors)) << line;
        ASSERT_TRUE(event.isObject()) << line;
        EXPECT_EQ(1u, event["data_id"].asUInt()) << line;
        // Seconds since the Unix epoch; a time counted from the start of the process or machine
        // would be far smaller.
        EXPECT_GT(event["time"].asDouble(), 1.7e9) << line;
        kinds.push_back(event["event"].asString());
        // emplace keeps the first event of each kind, so exchange-done below is the one for
        // 3000367.
        first.emplace(kinds.back(), event);
    }
    // The abort ends the first pass at its second point and no record is sent. The next pass reads
    // all four points, hence four exchange-done events before the single record-sent.
    EXPECT_EQ((std::vector<std::string>{"device-started", "exchange-done", "exchange-failed", "exchange-done",
                                        "exchange-done", "exchange-done", "exchange-done", "record-sent",
                                        "batch-check", "history-saved", "device-stopped"}),
              kinds);
    const Json::Value& done = first["exchange-done"];
    EXPECT_EQ("analog-input 3000367", done["object"].asString());
    EXPECT_EQ(first["exchange-failed"]["peer"].asString(), done["peer"].asString());
    EXPECT_GE(done["round_trip_s"].asDouble(), 0.0);
    // 0.3 s is the --apdu-timeout of 300 ms. An abort is an answer too, so the failed exchange
    // must also stay below it.
    EXPECT_LT(done["round_trip_s"].asDouble(), 0.3);
    const Json::Value& failed = first["exchange-failed"];
    EXPECT_EQ("abort: out-of-resources", failed["reason"].asString());
    EXPECT_EQ("analog-input 3000368", failed["object"].asString());
    EXPECT_EQ(0u, failed["peer"].asString().rfind("127.0.0.1:", 0));
    EXPECT_GE(failed["round_trip_s"].asDouble(), 0.0);
    EXPECT_LT(failed["round_trip_s"].asDouble(), 0.3);
    const Json::Value& sent = first["record-sent"];
    ASSERT_EQ(4u, sent["values"].size());
    const double values[] = {21.5, 17.5, 55.0, 96.25};
    // These values are exact in binary, so comparing for equality is sound.
    for (Json::ArrayIndex i = 0; i < 4; ++i) EXPECT_EQ(values[i], sent["values"][i].asDouble());
    EXPECT_EQ(19u, sent["collected_at"].asString().size());
    EXPECT_EQ("DoBatchCheckThreshold", first["batch-check"]["call"].asString());
    EXPECT_EQ("0 rule(s)", first["batch-check"]["detail"].asString());
    EXPECT_EQ(1, first["history-saved"]["row"].asInt());
}

TEST(Runner, RunFromTheBuildTreeItTakesTheBuiltPluginAndExamples)
{
    RunnerRun run({"--help"});
    ASSERT_EQ(0, run.finish(10s));
    // The plug-in lies in plugin/ under the build directory, so two steps up from the file reach
    // it. canonical resolves symbolic links and throws if the plug-in does not exist.
    const auto built = std::filesystem::canonical(PLUGIN_PATH).parent_path().parent_path();
    EXPECT_EQ("Defaults from the build tree layout: plug-in " + (built / "plugin/hzqr_tvkprobe3.so").string() +
                  ", examples " + (built / "examples").string(),
              run.texts().back());
}
