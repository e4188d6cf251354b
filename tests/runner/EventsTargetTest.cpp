// --events never writes over another input of the run, nor over a file that
// is not an events file: such a target is refused before anything happens.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "HistoryFixtures.h"
#include "RunnerRun.h"
#include "support/TempWorkDir.h"

namespace {

using namespace std::chrono_literals;
using runnertest::FilesUnder;
using runnertest::RunnerRun;

struct RefusedTarget {
    const char* events;
    const char* message;  // what follows "ktohost: --events EVENTS: "
};

}  // namespace

// Each target is refused with exit status 2 and the input it would have
// written over; nothing is printed, and every file keeps its bytes.
TEST(EventsTarget, AnotherInputOrAFileThatIsNotAnEventsFileIsRefused)
{
    // Comparing names as typed would catch only the first few cases. The others reach an input
    // through a longer path, a symbolic link or a hard link, or are no input at all and are
    // refused for their content. The -wal, -shm and -journal names are files SQLite may keep
    // beside a database; they are refused although none exists here.
    const RefusedTarget cases[] = {
        {"history.db", "it is --history history.db; left untouched"},
        {"history.db-wal", "it is the -wal of --history history.db; left untouched"},
        {"history.db-shm", "it is the -shm of --history history.db; left untouched"},
        {"history.db-journal", "it is the -journal of --history history.db; left untouched"},
        {"./sub/../history.db", "it is --history history.db; left untouched"},
        {"link-to-history", "it is --history history.db; left untouched"},
        {"link-to-a-log-to-come", "it is the -wal of --history history.db; left untouched"},
        {"settings.json", "it is --settings settings.json; left untouched"},
        {"hard-link-to-settings", "it is --settings settings.json; left untouched"},
        {"link-to-plugin", "it is --plugin plugin.so; left untouched"},
        {"notes.txt",
         "it is not an events file (line 1 is not a JSON object with an \"event\" member); left "
         "untouched"},
        {"events-then-notes.jsonl",
         "it is not an events file (line 2 is not a JSON object with an \"event\" member); left "
         "untouched"},
    };
    // The runner's error output goes to a directory of its own; inside the run's directory it
    // would show up as a changed file.
    testsupport::TempWorkDir elsewhere;
    const std::string errors = elsewhere.path() + "/stderr.txt";
    for (const auto& target : cases) {
        SCOPED_TRACE(target.events);
        // A new directory for each target, so nothing one case leaves behind can affect the next.
        // The relative names below lie in it.
        testsupport::TempWorkDir dir;
        dir.write("history.db", "");
        dir.write("settings.json", "{\"appSetting\": {\"b_mode\": \"5\"}}\n");
        std::filesystem::copy_file(PLUGIN_PATH, "plugin.so");
        dir.write("notes.txt", "these are notes\n");
        dir.write("events-then-notes.jsonl", "{\"event\":\"device-started\"}\nnotes\n");
        std::filesystem::create_directory("sub");
        std::filesystem::create_symlink("history.db", "link-to-history");
        // This link dangles, as no history.db-wal exists yet. Writing through it would create the
        // file, which the last check of the loop looks for.
        std::filesystem::create_symlink("history.db-wal", "link-to-a-log-to-come");
        std::filesystem::create_hard_link("settings.json", "hard-link-to-settings");
        std::filesystem::create_symlink(dir.path() + "/plugin.so", "link-to-plugin");
        // Taken once all files and links are in place and before the runner starts, so a
        // difference can only come from the run.
        const auto before = FilesUnder(dir.path());
        RunnerRun run({"--rounds", "1", "--history", "history.db", "--settings", "settings.json",
                       "--plugin", "plugin.so", "--events", target.events},
                      errors);
        EXPECT_EQ(2, run.finish(20s));
        EXPECT_EQ(0u, run.texts().size());
        const auto lines = runnertest::SplitLines(runnertest::FileBytes(errors));
        // The guard for empty output turns a silent run into a failed comparison instead of a read
        // past the end.
        EXPECT_EQ(std::string("ktohost: --events ") + target.events + ": " + target.message,
                  lines.empty() ? "" : lines[0]);
        EXPECT_EQ("", historytest::ChangedFiles(before, FilesUnder(dir.path())));
        EXPECT_FALSE(std::filesystem::exists("history.db-wal"));
    }
}

// An events file of an earlier run is written over; a missing one is made.
TEST(EventsTarget, AnEventsFileOfAnEarlierRunIsReplaced)
{
    // Made once, outside the loop, so that the second run finds the events.jsonl of the first.
    testsupport::TempWorkDir dir;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        RunnerRun runner({"--rounds", "1", "--quiet", "--history", "history.db", "--events",
                          "events.jsonl"});
        EXPECT_EQ(0, runner.finish(20s));
        const auto lines = runnertest::SplitLines(runnertest::FileBytes("events.jsonl"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(0u, lines.front().find("{\"")) << lines.front();
        // Exactly one start event after each run: had the second run appended to the file instead
        // of replacing it, there would be two.
        EXPECT_EQ(1u, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                      return line.find("\"event\":\"device-started\"") != std::string::npos;
                  }));
    }
}
