// What a command line names is what it seems, or it is refused before
// anything happens: a history named through a link gets the protection of
// the file the link names, and inputs and events files are regular files
// (a FIFO, a device, a file too large or nested too deep is refused, and
// nothing waits on it).
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include <gtest/gtest.h>

#include "HistoryFixtures.h"
#include "RunnerRun.h"
#include "support/TempWorkDir.h"

namespace {

using namespace std::chrono_literals;
using namespace historytest;
using runnertest::RunnerRun;

// What the working folder holds, by path: a file's bytes, a link's target,
// the kind of anything else (whose bytes are not read: a FIFO would wait).
std::map<std::string, std::string> Snapshot()
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        const auto status = entry.symlink_status();
        const std::string path = entry.path().string();
        if (std::filesystem::is_symlink(status))
            files[path] = "<link to " + std::filesystem::read_symlink(entry.path()).string() + ">";
        else if (std::filesystem::is_regular_file(status))
            files[path] = runnertest::FileBytes(path);
        else
            files[path] = "<kind " + std::to_string(static_cast<int>(status.type())) + ">";
    }
    return files;
}

// Our history of two rows in store/, named through the link link.db.
void LinkedHistory()
{
    std::filesystem::create_directory("store");
    MakeOurs("store/history.db", 2, 7.0f);
    std::filesystem::create_symlink("store/history.db", "link.db");
}

// Lays the named companions of a still open connection's database beside
// the linked history's target.
void CopyBesideTarget(const std::string& from, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes)
        std::filesystem::copy_file(from + suffix, std::string("store/history.db") + suffix);
}

void RemoveOther()
{
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(std::string("other.db") + suffix);
}

// A file of size octets that takes no room on the disk.
void SparseFile(const std::string& path, std::uintmax_t size)
{
    std::ofstream{path};
    std::filesystem::resize_file(path, size);
}

const std::string kSettings = EXAMPLES_DIR "/settings-mode5.json";

struct NamedInput {
    const char* name;
    std::function<void()> make;  // lays the fixture in the working folder
    std::vector<std::string> args;
    int status;
    std::string message;  // the start of the first line on standard error
    // Why the row cannot be made here, or empty; asked after make.
    std::function<std::string()> unavailable = [] { return std::string(); };
};

}  // namespace

// Each is refused with its status and message, nothing on standard output,
// every file byte for byte as it was and nothing created; a run that would
// wait on a FIFO or read /dev/zero for ever is a failed row (the child is
// bounded).
TEST(NamedInputs, EachIsRefusedBeforeAnythingHappensAndEveryFileKeepsItsBytes)
{
    const std::string history = "ktohost: --history link.db: ";
    const std::vector<std::string> run = {"--rounds", "1", "--settings", kSettings};
    const auto withRun = [&run](std::vector<std::string> args) {
        args.insert(args.begin(), run.begin(), run.end());
        return args;
    };
    const std::string nested(5000, '[');
    const NamedInput cases[] = {
        {"a link to the history, another database's log beside its target",
         [] {
             LinkedHistory();
             {
                 Exec("other.db", std::string("PRAGMA journal_mode=WAL;") + kOtherProgram);
                 Connection other("other.db");
                 other.exec("INSERT INTO readings VALUES ('wednesday', 3.5)");
                 CopyBesideTarget("other.db", {"-wal"});
             }
             RemoveOther();
         },
         withRun({"--history", "link.db"}), 1,
         history + "a write-ahead log store/history.db-wal that is not its own lies beside it "
                   "(replayed, it gives a damaged database ("},
        {"a link to the history, the log and index of another history of ours beside its target",
         [] {
             LinkedHistory();
             {
                 ktohost::HistoryStore other("other.db");
                 for (std::uint32_t id = 1; id <= 22; ++id) SaveNow(other, id, SomeRecord(id, 99.0f));
                 CopyBesideTarget("other.db", {"-wal", "-shm"});
             }
             RemoveOther();
         },
         withRun({"--history", "link.db"}), 1,
         history + "a write-ahead log store/history.db-wal that is not its own lies beside it "
                   "(replayed, row 1 of the file is changed); left untouched"},
        {"a link to the history, another database's index beside its target",
         [] {
             LinkedHistory();
             {
                 Connection other("other.db");
                 other.exec(std::string("PRAGMA journal_mode=WAL;") + kOtherProgram);
                 CopyBesideTarget("other.db", {"-shm"});
             }
             RemoveOther();
         },
         withRun({"--history", "link.db"}), 1,
         history + "a shared-memory index store/history.db-shm that is not its own lies beside "
                   "it; left untouched"},
        {"a link to the history, a rollback journal beside its target",
         [] {
             LinkedHistory();
             std::filesystem::copy_file("store/history.db", "store/history.db-journal");
         },
         withRun({"--history", "link.db"}), 1,
         history + "a rollback journal store/history.db-journal lies beside it; left untouched"},
        {"the log beside the linked history's target as --events", LinkedHistory,
         withRun({"--history", "link.db", "--events", "store/history.db-wal"}), 2,
         "ktohost: --events store/history.db-wal: it is the -wal of --history link.db; left "
         "untouched"},
        {"an --events file whose line is nested deeper than any event",
         [&nested] { std::ofstream("events.jsonl") << nested << "\n"; },
         withRun({"--history", "h.db", "--events", "events.jsonl"}), 2,
         "ktohost: --events events.jsonl: it is not an events file (line 1 is not a JSON object "
         "with an \"event\" member); left untouched"},
        {"a FIFO as --events", [] { ASSERT_EQ(0, ::mkfifo("events.fifo", 0600)); },
         withRun({"--history", "h.db", "--events", "events.fifo"}), 2,
         "ktohost: --events events.fifo: it is a FIFO, not a regular file; left untouched"},
        {"a block device as --events",
         [] { ::mknod("events.device", S_IFBLK | 0600, makedev(7, 250)); },
         withRun({"--history", "h.db", "--events", "events.device"}), 2,
         "ktohost: --events events.device: it is a block device, not a regular file; left "
         "untouched",
         [] {
             return std::filesystem::exists("events.device")
                        ? std::string()
                        : std::string("no block device can be made here: ") + std::strerror(errno);
         }},
        {"/dev/zero as --events", [] {}, withRun({"--history", "h.db", "--events", "/dev/zero"}), 2,
         "ktohost: --events /dev/zero: it is a character device, not a regular file; left "
         "untouched"},
        {"a FIFO as --settings", [] { ASSERT_EQ(0, ::mkfifo("settings.fifo", 0600)); },
         {"--rounds", "1", "--history", "h.db", "--settings", "settings.fifo"}, 2,
         "ktohost: --settings settings.fifo: is not a regular file"},
        {"/dev/zero as --settings", [] {}, {"--rounds", "1", "--history", "h.db", "--settings", "/dev/zero"},
         2, "ktohost: --settings /dev/zero: is not a regular file"},
        {"/dev/zero as --site", [] {}, {"--rounds", "1", "--history", "h.db", "--site", "/dev/zero"}, 2,
         "ktohost: --site /dev/zero: is not a regular file"},
        {"a FIFO as --plugin", [] { ASSERT_EQ(0, ::mkfifo("plugin.fifo", 0600)); },
         withRun({"--history", "h.db", "--plugin", "plugin.fifo"}), 1,
         "ktohost: --plugin plugin.fifo: cannot be loaded: it is not a regular file"},
        {"an oversized --settings",
         [] { SparseFile("big.json", (16u << 20) + 1); },
         {"--rounds", "1", "--history", "h.db", "--settings", "big.json"}, 2,
         "ktohost: --settings big.json: is larger than 16 MiB"},
        {"an oversized --site",
         [] { SparseFile("big.json", (16u << 20) + 1); },
         {"--rounds", "1", "--history", "h.db", "--site", "big.json"}, 2,
         "ktohost: --site big.json: is larger than 16 MiB"},
        {"an over-nested --settings", [&nested] { std::ofstream("deep.json") << nested; },
         {"--rounds", "1", "--history", "h.db", "--settings", "deep.json"}, 2,
         "ktohost: --settings deep.json: not JSON: nested deeper than 100 levels"},
        {"an over-nested --site",
         [&nested] { std::ofstream("deep.json") << "{\"devices\": " << nested; },
         {"--rounds", "1", "--history", "h.db", "--site", "deep.json"}, 2,
         "ktohost: --site deep.json: not JSON: nested deeper than 100 levels"},
        {"an over-nested --check-settings", [&nested] { std::ofstream("deep.json") << nested; },
         {"--check-settings", "deep.json"}, 2,
         "ktohost: --check-settings deep.json: not JSON: nested deeper than 100 levels"},
    };
    testsupport::TempWorkDir elsewhere;
    const std::string errors = elsewhere.path() + "/stderr.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempWorkDir dir;
        c.make();
        if (const std::string why = c.unavailable(); !why.empty()) {
            std::cout << "row \"" << c.name << "\" skipped: " << why << "\n";
            continue;
        }
        const auto before = Snapshot();
        RunnerRun ktohost(c.args, errors);
        EXPECT_EQ(c.status, ktohost.finish(20s));
        EXPECT_EQ(std::vector<std::string>{}, ktohost.texts());
        const auto lines = runnertest::SplitLines(runnertest::FileBytes(errors));
        const std::string first = lines.empty() ? std::string() : lines.front();
        EXPECT_EQ(0u, first.rfind(c.message, 0)) << first;
        EXPECT_EQ("", ChangedFiles(before, Snapshot()));
    }
}
