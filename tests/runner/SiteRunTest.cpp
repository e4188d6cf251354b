// A whole site in one run: the site file and what is refused in it, a
// three-device run where one device fails while the others go on, the
// settings check of a site, and what a run says of settings that draw
// warnings and of --ini.
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "RunnerRun.h"
#include "support/JsonText.h"
#include "support/TempWorkDir.h"

namespace {

using namespace std::chrono_literals;
using runnertest::FilesUnder;
using runnertest::RunnerRun;
using runnertest::SplitLines;

// Settings that the check passes without a warning, and settings it warns about.
const std::string kSettings = FileText(EXAMPLES_DIR "/settings-mode5.json");
// The text "five" stands where b_mode is read. The runs further down expect exactly 2 warnings
// from this text, so changing it means changing those counts too.
const char* const kWarnedSettings = "{\"appSetting\": {\"b_mode\": \"five\"}}\n";

// Wraps the device entries as they come, with no escaping and no check, so a malformed entry
// reaches the program unaltered: Site("7") gives {"devices": [7]}. The caller writes the commas
// between entries.
std::string Site(const std::string& devices)
{
    return "{\"devices\": [" + devices + "]}\n";
}

void WriteFixtures(const testsupport::TempWorkDir& dir)
{
    dir.write("s.json", kSettings);
    // Valid JSON that is not an object: it gets past the parser and is refused for its shape.
    dir.write("list.json", "[1, 2]\n");
    // Writing this file makes the folder sub, which the directory case hands to --site.
    dir.write("sub/s.json", kSettings);
}

struct Refused {
    const char* name;
    std::string site;  // written to site.json; empty: none written
    // Follow "--site site.json" when site has text. With an empty site they are the whole choice
    // of what to run, so those cases name their own --site or none.
    std::vector<std::string> args;
    std::string message;  // the start of the first line on standard error
};

}  // namespace

// Each is refused with status 2 before anything happens: nothing on
// standard output, no file created or changed (an --events file that is an
// input of the run included).
TEST(SiteFile, EachRefusalNamesTheFileAndTheEntryWithStatus2AndCreatesNothing)
{
    // Joined as one, two, one, these entries put data id 1 at devices[0] and again at devices[2],
    // and the refusal must name both places.
    const std::string one = "{\"data_id\": 1, \"settings\": \"s.json\"}";
    const std::string two = "{\"data_id\": 2, \"settings\": \"s.json\"}";
    // Has a peer of its own, so the simulator options have nothing to act on: a fault for device 2
    // is refused, and so is --sim-at in a site that holds this entry alone.
    const std::string peered = "{\"data_id\": 2, \"settings\": \"s.json\", \"peer\": \"127.0.0.1:47808\"}";
    // Start of the refusals that concern the content of site.json. The loop below also uses it to
    // pick the cases that must end with the pointer to --help, so a message spelled out in full
    // for another file skips that check.
    const std::string site = "ktohost: --site site.json: ";
    const Refused cases[] = {
        {"missing", "", {"--site", "missing.json"},
         "ktohost: --site missing.json: cannot be read: No such file or directory"},
        {"a directory", "", {"--site", "sub"}, "ktohost: --site sub: is a directory, not a site file"},
        {"empty", " \n", {}, site + "is empty; a site file is a JSON object {\"devices\": [...]}"},
        {"not JSON", "{\"devices\": [", {}, site + "not JSON: * Line 1, Column 14"},
        {"a repeated key", "{\"devices\": [], \"devices\": []}", {}, site + "not JSON: * Line 1, Column 17"},
        {"not an object", "[1]", {}, site + "not a JSON object {\"devices\": [...]}"},
        {"an unknown key", "{\"device\": []}", {}, site + "unknown key \"device\"; the keys are \"$schema\", \"devices\""},
        {"no devices", "{\"devices\": []}", {}, site + "\"devices\" must be an array of 1..100000 devices"},
        {"a device that is no object", Site("7"), {}, site + "devices[0]: must be an object with \"data_id\" and \"settings\""},
        {"an unknown device key", Site("{\"dataid\": 1}"), {}, site + "devices[0]: unknown key \"dataid\"; the keys are"},
        {"no data id", Site("{\"settings\": \"s.json\"}"), {}, site + "devices[0]: \"data_id\" must be an integer 0..4294967295"},
        {"a negative data id", Site("{\"data_id\": -1, \"settings\": \"s.json\"}"), {}, site + "devices[0]: \"data_id\" must be an integer"},
        {"a data id past 32 bits", Site("{\"data_id\": 4294967296, \"settings\": \"s.json\"}"), {}, site + "devices[0]: \"data_id\" must be an integer"},
        {"a real data id", Site("{\"data_id\": 1.5, \"settings\": \"s.json\"}"), {}, site + "devices[0]: \"data_id\" must be an integer"},
        {"a data id as text", Site("{\"data_id\": \"1\", \"settings\": \"s.json\"}"), {}, site + "devices[0]: \"data_id\" must be an integer"},
        {"a repeated data id", Site(one + ", " + two + ", " + one), {}, site + "devices[2]: data id 1 is also that of devices[0]"},
        {"no settings", Site("{\"data_id\": 1}"), {}, site + "devices[0]: \"settings\" is missing"},
        {"settings no text", Site("{\"data_id\": 1, \"settings\": 5}"), {}, site + "devices[0]: \"settings\" must be a text"},
        {"empty settings", Site("{\"data_id\": 1, \"settings\": \"\"}"), {}, site + "devices[0]: \"settings\" is empty"},
        {"an empty peer", Site("{\"data_id\": 1, \"settings\": \"s.json\", \"peer\": \"\"}"), {},
         site + "devices[0]: \"peer\" is empty; leave it out for the built-in simulator"},
        {"a peer without port", Site("{\"data_id\": 1, \"settings\": \"s.json\", \"peer\": \"127.0.0.1\"}"), {},
         site + "devices[0]: \"peer\" address \"127.0.0.1\" is not HOST:PORT"},
        {"a peer that is no text", Site("{\"data_id\": 1, \"settings\": \"s.json\", \"peer\": 47808}"), {},
         site + "devices[0]: \"peer\" must be a text"},
        {"a label with a control character", Site("{\"data_id\": 1, \"settings\": \"s.json\", \"label\": \"a\\u001bb\"}"), {},
         site + "devices[0]: \"label\" holds a control character"},
        {"a label with a C1 control", Site("{\"data_id\": 1, \"settings\": \"s.json\", \"label\": \"a\\u009bb\"}"), {},
         site + "devices[0]: \"label\" holds a control character"},
        {"a label that turns the text around", Site("{\"data_id\": 1, \"settings\": \"s.json\", \"label\": \"a\\u202eb\"}"), {},
         site + "devices[0]: \"label\" holds the formatting character U+202E"},
        {"a label with a line separator", Site("{\"data_id\": 1, \"settings\": \"s.json\", \"label\": \"a\\u2028b\"}"), {},
         site + "devices[0]: \"label\" holds the formatting character U+2028"},
        {"a label that is not UTF-8", Site("{\"data_id\": 1, \"settings\": \"s.json\", \"label\": \"a\xff" "b\"}"), {},
         site + "devices[0]: \"label\" is not valid UTF-8"},
        {"settings that are missing", Site("{\"data_id\": 1, \"settings\": \"nope.json\"}"), {},
         site + "device 1: settings nope.json: cannot be read: No such file or directory"},
        {"settings that are no object", Site("{\"data_id\": 1, \"label\": \"north\", \"settings\": \"list.json\"}"), {},
         site + "device 1 \"north\": settings list.json: not a JSON object"},
        {"--devices beside it", Site(one), {"--devices", "2"}, "ktohost: --devices belongs to a run, not to a run with --site"},
        {"--settings beside it", Site(one), {"--settings", "s.json"}, "ktohost: --settings belongs to a run, not to a run with --site"},
        {"--peer beside it", Site(one), {"--peer", "127.0.0.1:47808"}, "ktohost: --peer belongs to a run or --discover, not to a run with --site"},
        {"--prefer beside it", Site("{\"data_id\": 1, \"settings\": \"s.json\", \"peer\": \"device:5\"}"),
         {"--prefer", "127.0.0.1:47808"}, "ktohost: --prefer belongs to a run with --peer device:INSTANCE, not to a run with --site"},
        {"a fault for a data id it lacks", Site(one + ", " + two), {"--sim-fault", "7:3000368=abort"},
         "ktohost: --sim-fault 7:3000368: the run has no device with data id 7"},
        {"a fault for a device with a peer", Site(one + ", " + peered), {"--sim-fault", "2:3000368=abort"},
         "ktohost: --sim-fault 2:3000368: device 2 reads 127.0.0.1:47808, not the built-in simulator"},
        {"--sim-at where every device has a peer", Site(peered), {"--sim-at", "15"},
         "ktohost: --sim-at: every device reads a peer"},
        {"--bind without a device:INSTANCE", Site(one), {"--bind", "127.0.0.1"},
         "ktohost: --bind and --broadcast go with --discover or a site device whose peer is device:INSTANCE"},
        {"--ini that is missing", Site(one), {"--ini", "nowhere"}, "ktohost: --ini nowhere: No such file or directory"},
        {"--ini that is a file", Site(one), {"--ini", "s.json"}, "ktohost: --ini s.json: not a folder"},
        {"--events naming the site file", Site(one), {"--events", "site.json"},
         "ktohost: --events site.json: it is --site site.json; left untouched"},
        {"--events naming a device's settings", Site(one + ", " + two), {"--events", "./s.json"},
         "ktohost: --events ./s.json: it is the settings of device 1; left untouched"},
        {"without --site: a fault for a data id past the devices", "", {"--devices", "2", "--sim-fault", "3:3000368=abort"},
         "ktohost: --sim-fault 3:3000368: the run has no device with data id 3"},
    };
    // Standard error goes to a folder outside the one under test, or its file would show up in the
    // comparison of files before and after the run.
    testsupport::TempWorkDir elsewhere;
    const std::string errors = elsewhere.path() + "/stderr.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that nothing one case leaves can change the outcome of
        // the next.
        testsupport::TempWorkDir dir;
        WriteFixtures(dir);
        std::vector<std::string> args = c.args;
        // An empty text means no site file at all, which is why the case of an empty file uses a
        // blank and a newline instead.
        if (!c.site.empty()) {
            dir.write("site.json", c.site);
            args.insert(args.begin(), {"--site", "site.json"});
        }
        // Names both output files unless the case names its own, as the two --events refusals do.
        // If a refusal came too late and a file had been created, it would lie in the folder that
        // is compared below.
        for (const char* option : {"--history", "--events"})
            if (std::find(args.begin(), args.end(), option) == args.end())
                args.insert(args.end(), {option, option == std::string("--history") ? "h.db" : "e.jsonl"});
        // Taken after the fixtures are written and before the program starts. It holds paths with
        // their bytes, so an input that was truncated or appended to differs as much as a new file
        // does.
        const auto before = FilesUnder(dir.path());
        RunnerRun run(args, errors);
        EXPECT_EQ(2, run.finish(20s));
        EXPECT_EQ(std::vector<std::string>{}, run.texts());
        const auto stderrLines = SplitLines(runnertest::FileBytes(errors));
        // Both the first and the last line are read below, which needs at least one. A failure
        // here leaves the whole test, so the remaining cases do not run.
        ASSERT_FALSE(stderrLines.empty());
        // rfind with position 0 can match at the very start and nowhere else, so this is a test
        // for a prefix. The same form is used throughout these tests.
        EXPECT_EQ(0u, stderrLines[0].rfind(c.message, 0)) << stderrLines[0];
        // A refusal of the site file points at what --site reads.
        if (c.message.rfind(site, 0) == 0) {
            EXPECT_EQ("(ktohost --help tells what --site reads)", stderrLines.back());
        }
        EXPECT_EQ(before, FilesUnder(dir.path()));
    }
}

namespace {

// The time is copied out of the JSON as a number for computing gaps in seconds; the other fields
// are read from json when a check needs them.
struct Event {
    double time = 0.0;
    Json::Value json;
};

// The events of each data id, in order.
std::map<unsigned int, std::vector<Event>> EventsByDataId(const std::string& path)
{
    std::map<unsigned int, std::vector<Event>> events;
    for (const std::string& line : SplitLines(runnertest::FileBytes(path))) {
        const Json::Value json = JsonText(line);
        // Appending keeps the order of the file within each device. The gaps between records and
        // the check of a device's last event depend on that.
        events[json["data_id"].asUInt()].push_back({json["time"].asDouble(), json});
    }
    return events;
}

// The pointers lead into the vector passed in, so it must outlive the result and must not grow
// meanwhile. They keep its order, and their addresses can be compared with those of its elements.
std::vector<const Event*> OfKind(const std::vector<Event>& events, const std::string& kind)
{
    std::vector<const Event*> found;
    for (const Event& event : events)
        if (event.json["event"].asString() == kind) found.push_back(&event);
    return found;
}

}  // namespace

// Three devices of the built-in simulator, each at a loopback address of
// its own on the simulator's one port; the
// second one's second point answers every read with an Abort. The others
// send a record every 5 s (the plug-in's wait, plus a pass of four loopback
// round trips; a device that misses a pass shows a gap of 10 s) with their
// own values; the second sends none. Settings are taken from the site
// file's folder.
TEST(SiteRun, OneDeviceFailsWhileTheOthersKeepTheirCadenceAndValues)
{
    testsupport::TempWorkDir dir;
    dir.write("site/s.json", kSettings);
    dir.write("site/three.json",
              Site("{\"data_id\": 11, \"label\": \"supply air\", \"settings\": \"s.json\"},"
                   "{\"data_id\": 12, \"label\": \"return air\", \"settings\": \"s.json\"},"
                   "{\"data_id\": 13, \"settings\": \"s.json\"}"));
    RunnerRun run({"--site", "site/three.json", "--sim-fault", "12:3000368=abort", "--sim-at", "15",
                   "--history", "h.db", "--events", "e.jsonl"});
    // Counts by data id across the calls of the lambda, which is why it is captured by reference.
    // An id not seen yet counts as 0.
    std::map<std::string, int> sent;
    ASSERT_TRUE(run.readUntil(
        [&sent](const std::string& line) {
            // Device 12 is left out because its failing point keeps it from sending a record;
            // waiting for it would use up the whole time limit.
            for (const char* id : {"11", "13"})
                if (line.rfind(std::string("host: device ") + id + " SendSP 5156", 0) == 0) ++sent[id];
            // Three records give two gaps to judge. At about 5 s apart they take a little over 10
            // s, well within the 40 s allowed.
            return sent["11"] >= 3 && sent["13"] >= 3;
        },
        40s));
    // Without --rounds the run has no end of its own, so a signal stops it. The events file is
    // read after the process has finished, when no more lines can be added.
    ASSERT_TRUE(run.process().signal(SIGTERM));
    ASSERT_EQ(0, run.finish(20s));

    std::vector<std::string> reads;
    const std::vector<std::string> addresses{"127.0.0.1:", "127.0.0.2:", "127.0.0.3:"};
    // The ids as the program prints them: the label follows in quotes, and a device without one
    // shows its number alone.
    const char* const ids[] = {"11 \"supply air\"", "12 \"return air\"", "13"};
    for (std::size_t device = 0; device < addresses.size(); ++device) {
        const std::string id = ids[device];
        // find gives the index of the line, or a negative number if there is none, so the check
        // that follows must come before the index is used.
        const int at = run.find("host: device " + id + " reads " + addresses[device]);
        ASSERT_GE(at, 0) << id;
        reads.push_back(run.lines()[at].text);
    }
    EXPECT_NE(std::string::npos, reads[0].find("(simulated device 3000000), settings site/s.json"));
    EXPECT_NE(std::string::npos, reads[2].find("(simulated device 3000002), settings site/s.json"));

    auto events = EventsByDataId(dir.path() + "/e.jsonl");
    // Device 13, two places after device 11, has each value 2 higher, so values delivered under
    // the wrong data id would show. All are multiples of 0.25, which a double holds exactly, so
    // they can be compared for equality.
    const std::map<unsigned int, std::vector<double>> expected = {
        {11, {21.5, 17.5, 55, 96.25}},
        {13, {23.5, 19.5, 57, 98.25}},
    };
    std::vector<std::string> peers;
    for (const auto& [dataId, values] : expected) {
        SCOPED_TRACE(dataId);
        const auto records = OfKind(events[dataId], "record-sent");
        ASSERT_GE(records.size(), 3u);
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::vector<double> got;
            for (const auto& value : records[i]->json["values"]) got.push_back(value.asDouble());
            EXPECT_EQ(values, got) << "record " << i;
            if (i == 0) continue;
            // The bounds lie on both sides of the 5 s cadence. Records at 2.0 and 7.0 give 5.0 and
            // pass; if the one at 7.0 were missing, 2.0 and 12.0 would give 10.0, over the limit
            // of 9.5.
            const double gap = records[i]->time - records[i - 1]->time;
            EXPECT_GE(gap, 4.9) << "record " << i;
            EXPECT_LT(gap, 9.5) << "record " << i;
        }
        EXPECT_TRUE(OfKind(events[dataId], "exchange-failed").empty());
        // The vector that OfKind returns is gone after this statement, but the event it points to
        // lives in events, so reading through the pointer is valid.
        peers.push_back(OfKind(events[dataId], "exchange-done").front()->json["peer"].asString());
    }
    const auto failed = OfKind(events[12], "exchange-failed");
    EXPECT_TRUE(OfKind(events[12], "record-sent").empty());
    // Two failures show that the device went on trying after the first one.
    ASSERT_GE(failed.size(), 2u);
    for (const Event* event : failed) {
        EXPECT_EQ("analog-input 3000368", event->json["object"].asString());
        EXPECT_EQ("abort: out-of-resources", event->json["reason"].asString());
    }
    peers.push_back(failed.front()->json["peer"].asString());
    // unique drops equal neighbours only, so the list must be sorted first. It returns the old end
    // exactly when no two peers were the same.
    std::sort(peers.begin(), peers.end());
    EXPECT_EQ(peers.end(), std::unique(peers.begin(), peers.end())) << "each device on its own port";
    EXPECT_EQ(0u, runnertest::SummaryOf(run, 12).rfind("host: device 12 \"return air\": 0 round(s), ", 0));
}

// With --rounds each device stops on its own: after its own rounds, or
// alone once it failed --max-failed-passes passes in a row (its summary
// says so); the run ends when every device has stopped, with status 1 when
// one stopped on the limit. Device 22's second point does not answer: for
// good, or for the first 6 s only, after which it completes its rounds.
// The events file holds only the kinds that --events-kinds names.
TEST(SiteRun, WithRoundsEachDeviceStopsOnItsOwnAndTheRunEndsWhenAllHave)
{
    testsupport::TempWorkDir dir;
    dir.write("s.json", kSettings);
    dir.write("site.json", Site("{\"data_id\": 21, \"label\": \"north\", \"settings\": \"s.json\"},"
                                "{\"data_id\": 22, \"label\": \"east\", \"settings\": \"s.json\"},"
                                "{\"data_id\": 23, \"settings\": \"s.json\"}"));
    struct Case {
        const char* name;
        const char* fault;
        int status;
        std::map<unsigned int, std::size_t> records;  // per device
        std::size_t failedPasses;                     // of device 22
        std::string end;
        std::string summary22;  // its start
    };
    // No limit is given on the command line, so the default of 3 failed passes in a row applies.
    // With passes about 5 s apart, a fault of 6 s spoils those at about 0 s and 5 s. The one at
    // about 10 s succeeds, so 2 failures stay below the limit and the device still completes its 2
    // rounds.
    const Case cases[] = {
        {"one device fails for good", "22:3000368=no-answer", 1, {{21, 2}, {22, 0}, {23, 2}}, 3,
         "host: device 22 failed 3 pass(es) in a row; stopped; 2 completed 2 round(s)",
         "host: device 22 \"east\": 0 round(s), 3 failed pass(es) (3 timeout: no answer within 300 ms), "
         "no values, stopped after 3 failed passes in a row"},
        {"one device fails for a while", "22:3000368=no-answer:6", 0, {{21, 2}, {22, 2}, {23, 2}}, 2,
         "host: every device completed 2 round(s); stopped",
         "host: device 22 \"east\": 2 round(s), 2 failed pass(es) (2 timeout: no answer within 300 ms), "
         "last values "},
    };
    // Both runs are started before either is waited for, so they overlap and the test takes about
    // as long as the slower one. They share the site file but write to numbered files of their
    // own, such as h0.db and e0.jsonl.
    std::vector<std::unique_ptr<RunnerRun>> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i);
        runs.push_back(std::make_unique<RunnerRun>(std::vector<std::string>{
            "--site", "site.json", "--sim-fault", cases[i].fault, "--apdu-timeout", "300", "--rounds", "2",
            "--history", "h" + n + ".db", "--events", "e" + n + ".jsonl",
            "--events-kinds", "record-sent,exchange-failed,device-stopped", "--quiet"}));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        RunnerRun& run = *runs[i];
        ASSERT_EQ(c.status, run.finish(60s));
        const auto lines = run.texts();
        ASSERT_GE(lines.size(), 4u);
        // The summaries of the three devices come after the closing line, which makes it the
        // fourth from the end. The size check above keeps the subtraction from wrapping around.
        EXPECT_EQ(c.end, lines[lines.size() - 4]);
        EXPECT_EQ(0u, runnertest::SummaryOf(run, 22).rfind(c.summary22, 0)) << runnertest::SummaryOf(run, 22);
        EXPECT_EQ(0u, runnertest::SummaryOf(run, 21).rfind("host: device 21 \"north\": 2 round(s), 0 failed", 0));
        EXPECT_EQ(0u, runnertest::SummaryOf(run, 23).rfind("host: device 23: 2 round(s), 0 failed", 0));

        auto events = EventsByDataId(dir.path() + "/e" + std::to_string(i) + ".jsonl");
        for (const auto& [dataId, records] : c.records) {
            SCOPED_TRACE(dataId);
            EXPECT_EQ(records, OfKind(events[dataId], "record-sent").size());
            const auto stopped = OfKind(events[dataId], "device-stopped");
            ASSERT_EQ(1u, stopped.size());
            // Device 23 has no label in the site file, so its event must have none either: get
            // then returns the null default, which equals an empty Json::Value.
            EXPECT_EQ(dataId == 23 ? Json::Value() : Json::Value(dataId == 21 ? "north" : "east"),
                      stopped.front()->json.get("label", Json::Value()));
            // Compares addresses, not contents: the stopped event must be the very last element of
            // this device's events.
            EXPECT_EQ(&events[dataId].back(), stopped.front()) << "its last event";
        }
        EXPECT_EQ(c.failedPasses, OfKind(events[22], "exchange-failed").size());
        for (const auto& [dataId, ofDevice] : events)
            for (const Event& event : ofDevice)
                EXPECT_NE(std::string::npos, std::string("record-sent,exchange-failed,device-stopped")
                                                 .find(event.json["event"].asString()))
                    << "only the kinds asked for: " << event.json["event"].asString();
        // The devices that completed their rounds first stopped alone, long
        // before device 22 did.
        const double stopped22 = OfKind(events[22], "device-stopped").front()->time;
        // Devices 21 and 23 stop with their second pass. Device 22 needs a third pass in the first
        // case and a fourth in the second, so it stops at least one wait of about 5 s later; 3 s
        // leaves room for jitter.
        for (const unsigned int dataId : {21u, 23u})
            EXPECT_LT(OfKind(events[dataId], "device-stopped").front()->time, stopped22 - 3.0) << dataId;
    }
}

// The check of a site checks each device's settings under a line naming
// it, and exits with the worst status; a run of settings that draw warnings
// says so once, with the command that tells which.
TEST(SiteRun, SettingsThatDrawWarningsAreCheckedPerDeviceAndNamedAtTheStartOfARun)
{
    testsupport::TempWorkDir dir;
    dir.write("s.json", kSettings);
    dir.write("warned.json", kWarnedSettings);
    dir.write("site.json", Site("{\"data_id\": 1, \"settings\": \"s.json\"},"
                                "{\"data_id\": 2, \"label\": \"north\", \"settings\": \"warned.json\"}"));
    RunnerRun check({"--check-settings", "site.json"});
    // Device 1 alone would give 0, so the 1 comes from the warnings of device 2.
    ASSERT_EQ(1, check.finish(20s));
    EXPECT_EQ(0, check.find("device 1: settings s.json"));
    const int second = check.find("device 2 \"north\": settings warned.json");
    ASSERT_GT(second, 0);
    // A text that is not found gives a negative index, which would pass the next comparison, so
    // its presence is checked first. Together the two place "no warnings" between the heading of
    // device 1 and that of device 2.
    EXPECT_GT(check.find("no warnings"), 0);
    EXPECT_LT(check.find("no warnings"), second);
    EXPECT_GT(check.find("warning: \"b_mode\" \"five\"", second), second);

    RunnerRun run({"--site", "site.json", "--sim-at", "15", "--rounds", "1", "--history", "h.db"});
    ASSERT_EQ(0, run.finish(30s));
    // One line in all, and the next check ties it to device 2, so the settings of device 1 draw no
    // such line. The warnings do not change the exit status of the run, which stays 0.
    EXPECT_EQ(1u, run.count("host: settings "));
    EXPECT_EQ(1u, run.count("host: settings warned.json of device 2 \"north\" draw 2 warnings; "
                            "`ktohost --check-settings site.json` tells which"));

    // Without a site the suggested command has to repeat the data id, so an unusual one is given
    // here and looked for in the text.
    RunnerRun plain({"--settings", "warned.json", "--data-id", "7", "--sim-at", "15", "--rounds", "1",
                     "--history", "h2.db", "--quiet"});
    ASSERT_EQ(0, plain.finish(30s));
    EXPECT_EQ(1u, plain.count("host: settings warned.json draw 2 warnings; "
                              "`ktohost --check-settings warned.json --data-id 7` tells which"));
}

// The plug-in reads "./ini/" of the working directory: with --ini DIR the
// run works in a private folder whose ini is DIR, and removes it at the end.
TEST(SiteRun, IniNamesTheSignalFileFolderOfARun)
{
    testsupport::TempWorkDir dir;
    dir.write("signals/hzqr_tvkprobe3.ini", runnertest::FileBytes(EXAMPLES_DIR "/ini/hzqr_tvkprobe3.ini"));
    const std::string settings = EXAMPLES_DIR "/settings-mode1.json";
    // The signal file exists under signals, but the working directory has no ini folder, so the
    // plug-in does not find it. The run still completes, with one warning.
    RunnerRun without({"--settings", settings, "--sim-at", "15", "--rounds", "1", "--history", "h.db"});
    ASSERT_EQ(0, without.finish(30s));
    EXPECT_EQ(1u, without.count("data_id:1 model:hzqr_tvkprobe3 b ini not found"));
    EXPECT_EQ(1u, without.count("host: settings " + settings + " draw 1 warning; "));

    // Uses the history file of the first run on purpose: the record restored from it accounts for
    // one of the three rows counted at the end.
    RunnerRun with({"--settings", settings, "--ini", "signals", "--sim-at", "15", "--rounds", "1",
                    "--history", "h.db"});
    ASSERT_EQ(0, with.finish(30s));
    EXPECT_EQ(1u, with.count("parse ini/yaml filename:./ini/hzqr_tvkprobe3.ini"));
    EXPECT_EQ(0u, with.count("host: settings "));
    const int moved = with.find("host: working in ");
    ASSERT_GE(moved, 0);
    const std::string line = with.lines()[moved].text;
    // "host: working in " is 17 characters long, so the path starts at index 17 and ends where the
    // comma stands. With /tmp/x the comma is at 23, and 23 - 17 gives the 6 characters of the
    // path.
    const std::string folder = line.substr(17, line.find(", whose ini is signals (--ini)") - 17);
    // access returns 0 for a path that exists, so any other result means the folder was removed.
    EXPECT_NE(0, access(folder.c_str(), F_OK)) << folder << " is left behind";
    // The history stays where the run started: a round of each run, and the
    // round the second run's device makes on its restored record.
    EXPECT_EQ(3u, runnertest::QueryRows(dir.path() + "/h.db", "SELECT data_id FROM device_history").size());
}

// A private folder that cannot be made (no $TMPDIR) ends the run before
// its history is opened: nothing is left behind.
TEST(SiteRun, AnIniFolderThatCannotBeMadeLeavesNoHistory)
{
    const testsupport::TempWorkDir elsewhere;
    const testsupport::TempWorkDir dir;
    dir.write("signals/hzqr_tvkprobe3.ini", runnertest::FileBytes(EXAMPLES_DIR "/ini/hzqr_tvkprobe3.ini"));
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    // An unset variable becomes an empty text, and the restoring step then unsets it again.
    const std::string previous = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", (dir.path() + "/missing").c_str(), 1);
    // The child process takes its environment when it starts, so the changed TMPDIR is needed just
    // for this line. It is put back before the checks, so that later tests in this process do not
    // inherit the missing folder.
    RunnerRun run({"--ini", "signals", "--rounds", "1", "--history", "h.db"}, elsewhere.path() + "/stderr.txt");
    if (previous.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", previous.c_str(), 1);
    // Status 1, unlike the 2 of a refused command line: the arguments are accepted, and the run
    // fails while it is being set up.
    EXPECT_EQ(1, run.finish(20s));
    const std::string error = runnertest::FileBytes(elsewhere.path() + "/stderr.txt");
    EXPECT_EQ(0u, error.rfind("ktohost: --ini: cannot make a private folder " + dir.path() + "/missing/", 0))
        << error;
    // Collects the paths without their bytes. Folders are listed as well as files, so signals
    // appears next to the file in it, and an h.db would show up as an extra entry.
    std::vector<std::string> files;
    for (const auto& [path, bytes] : FilesUnder(dir.path())) files.push_back(path);
    EXPECT_EQ((std::vector<std::string>{"signals", "signals/hzqr_tvkprobe3.ini"}), files);
}
