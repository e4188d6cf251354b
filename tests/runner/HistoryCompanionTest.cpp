// What lies beside a history: a log or an index that is not its own is
// refused by ktohost, and every file stays byte for byte as it was; a
// history name means one file; no -wal or -shm is left beside a history
// after a dump, a refusal or a clean end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "HistoryFixtures.h"
#include "RunnerRun.h"
#include "history/history_store.h"
#include "support/TempWorkDir.h"

namespace {

using namespace std::chrono_literals;
using namespace historytest;
using ktohost::HistoryStore;
using runnertest::FileBytes;
using runnertest::QueryRows;
using runnertest::RunnerRun;

// TMPDIR of the test and of the ktohost it starts, a folder of its own that
// must be empty again after every check: the private copies go.
class PrivateTemporaryFolder {
public:
    PrivateTemporaryFolder() : path_(outside_.path() + "/tmp")
    {
        std::filesystem::create_directory(path_);
        const char* previous = std::getenv("TMPDIR");
        if (previous) previous_ = previous;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~PrivateTemporaryFolder()
    {
        if (previous_) ::setenv("TMPDIR", previous_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

    bool empty() const { return std::filesystem::is_empty(path_); }
    std::string errorsFile() const { return outside_.path() + "/stderr.txt"; }

private:
    testsupport::TempWorkDir outside_;
    std::string path_;
    std::optional<std::string> previous_;
};

struct Outcome {
    std::optional<int> exitCode;
    std::string firstError;
};

Outcome Ktohost(const std::vector<std::string>& args, const std::string& errorsFile)
{
    RunnerRun run(args, errorsFile);
    Outcome outcome{run.finish(30s), ""};
    const auto lines = runnertest::SplitLines(FileBytes(errorsFile));
    if (!lines.empty()) outcome.firstError = lines.front();
    return outcome;
}

// Our history of two rows, closed cleanly: what the foreign companions are
// laid beside.
void MakeTwoRows()
{
    MakeOurs("history.db", 2, 7.0f);
}

// Lays the log (and index) of a still open connection beside history.db.
void CopyCompanions(const std::string& from, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes)
        std::filesystem::copy_file(from + suffix, std::string("history.db") + suffix);
}

// A backup of the history restored beside the log of a later run that had
// checkpointed part of its saves into the file before it was killed.
void RestoreABackupBesideALaterLog()
{
    MakeOurs("history.db", 20);
    std::filesystem::copy_file("history.db", "backup.db");
    {
        HistoryStore later("history.db");
        for (std::uint32_t id = 21; id <= 220; ++id) later.save(id, SomeRecord(id), nullptr);
        later.flush();
        Exec("history.db", "PRAGMA wal_checkpoint(PASSIVE)");
        for (std::uint32_t id = 221; id <= 250; ++id) later.save(id, SomeRecord(id), nullptr);
        later.flush();
        std::filesystem::copy_file("history.db-wal", "later.db-wal");
        std::filesystem::copy_file("history.db-shm", "later.db-shm");
    }
    std::filesystem::rename("backup.db", "history.db");
    std::filesystem::rename("later.db-wal", "history.db-wal");
    std::filesystem::rename("later.db-shm", "history.db-shm");
}

}  // namespace

// Each companion is refused by ktohost with exit status 1 and its reason,
// before anything starts: every file keeps its bytes, nothing comes or
// goes beside the history, and the private copy is gone.
TEST(HistoryCompanions, ALogOrIndexThatIsNotItsOwnIsRefusedAndEveryFileKeptAsItWas)
{
    struct Foreign {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    const Foreign cases[] = {
        {"the log of another database",
         [] {
             MakeTwoRows();
             Exec("other.db", std::string("PRAGMA journal_mode=WAL;") + kOtherProgram);
             // A row that fits on the table's page: the log holds that page alone.
             Connection other("other.db");
             other.exec("INSERT INTO readings VALUES ('wednesday', 3.5)");
             CopyCompanions("other.db", {"-wal"});
         },
         "a write-ahead log history.db-wal that is not its own lies beside it (replayed, it "
         "gives a damaged database ("},
        {"the log of another history of ours",
         [] {
             MakeTwoRows();
             HistoryStore other("other.db");
             for (std::uint32_t id = 1; id <= 22; ++id) SaveNow(other, id, SomeRecord(id, 99.0f));
             CopyCompanions("other.db", {"-wal", "-shm"});
         },
         "a write-ahead log history.db-wal that is not its own lies beside it (replayed, row 1 "
         "of the file is changed); left untouched"},
        {"a stale log after a restored backup", RestoreABackupBesideALaterLog,
         "a write-ahead log history.db-wal that is not its own lies beside it (replayed, "},
        {"a foreign -shm",
         [] {
             MakeTwoRows();
             Connection other("other.db");
             other.exec(std::string("PRAGMA journal_mode=WAL;") + kOtherProgram);
             CopyCompanions("other.db", {"-shm"});
         },
         "a shared-memory index history.db-shm that is not its own lies beside it; left "
         "untouched"},
        {"the -shm of another database beside the log of a killed run of ours",
         [] {
             HistoryStore killed("killed.db");
             SaveNow(killed, 1, SomeRecord(1));
             Connection other("other.db");
             other.exec(std::string("PRAGMA journal_mode=WAL;") + kOtherProgram);
             std::filesystem::copy_file("killed.db", "history.db");
             CopyCompanions("killed.db", {"-wal"});
             CopyCompanions("other.db", {"-shm"});
         },
         "a shared-memory index history.db-shm that is not its own lies beside it; left "
         "untouched"},
    };
    const PrivateTemporaryFolder temporary;
    for (const auto& foreign : cases) {
        SCOPED_TRACE(foreign.name);
        testsupport::TempWorkDir dir;
        foreign.make();
        for (const char* name : {"other.db", "killed.db"}) {
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(std::string(name) + suffix);
        }
        const auto before = Contents(".");
        ASSERT_TRUE(before.count("./history.db-wal") || before.count("./history.db-shm"));

        const std::string refusal = HistoryStore::refusal("history.db").value_or("opened");
        EXPECT_EQ(0u, refusal.find(std::string("history history.db: ") + foreign.reason)) << refusal;
        const Outcome run = Ktohost({"--rounds", "1", "--history", "history.db"},
                                    temporary.errorsFile());
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ("ktohost: --" + refusal, run.firstError);
        EXPECT_EQ("", ChangedFiles(before, Contents(".")));
        EXPECT_TRUE(temporary.empty());
    }
}

// The log and index of a killed run of ours are its own: ktohost replays
// them, keeps every row, and leaves nothing beside the history or in its
// private folder.
TEST(HistoryCompanions, TheLogOfAKilledRunIsItsOwn)
{
    const PrivateTemporaryFolder temporary;
    testsupport::TempWorkDir dir;
    {
        HistoryStore killed("killed.db");
        for (std::uint32_t id = 7; id <= 9; ++id) SaveNow(killed, id, SomeRecord(id));
        CopyAsKilled("killed.db");
    }
    std::filesystem::remove("killed.db");
    ASSERT_TRUE(std::filesystem::exists("history.db-shm"));
    EXPECT_EQ(std::nullopt, HistoryStore::refusal("history.db"));
    EXPECT_TRUE(temporary.empty());
    const Outcome run = Ktohost({"--rounds", "1", "--quiet", "--history", "history.db"},
                                temporary.errorsFile());
    EXPECT_EQ(0, run.exitCode) << run.firstError;
    EXPECT_FALSE(std::filesystem::exists("history.db-wal"));
    EXPECT_FALSE(std::filesystem::exists("history.db-shm"));
    EXPECT_TRUE(temporary.empty());
    EXPECT_EQ("ok", QueryRows("history.db", "PRAGMA integrity_check").at(0).at(0));
    EXPECT_EQ("3", QueryRows("history.db",
                             "SELECT count(*) FROM device_history WHERE data_id IN (7, 8, 9)")
                       .at(0)
                       .at(0));
}

// Whatever a --history name holds, the store, a run and a dump open that
// very file, never another one that the name could mean as a URI.
TEST(HistoryNames, AHistoryNameMeansOneFile)
{
    struct Name {
        const char* given;
        const char* file;  // the file it means
    };
    const Name names[] = {{"file:other.db", "file:other.db"},
                          {"file:other.db?mode=ro", "file:other.db?mode=ro"},
                          {"./file:other.db", "file:other.db"},
                          {"file:other%2Edb", "file:other%2Edb"},
                          {"other.db#x", "other.db#x"}};
    const PrivateTemporaryFolder temporary;
    for (const auto& name : names) {
        SCOPED_TRACE(name.given);
        testsupport::TempWorkDir dir;
        Exec("other.db", kOtherProgram);
        const std::string other = FileBytes("other.db");

        EXPECT_EQ(std::nullopt, HistoryStore::refusal(name.given));
        {
            HistoryStore store(name.given);
            EXPECT_TRUE(SaveNow(store, 5, SomeRecord(5)).saved());
        }
        const Outcome run = Ktohost({"--rounds", "1", "--quiet", "--history", name.given},
                                    temporary.errorsFile());
        EXPECT_EQ(0, run.exitCode) << run.firstError;
        RunnerRun dump({"--history-dump", "--csv", "--history", name.given});
        EXPECT_EQ(0, dump.finish(20s));
        const auto rows = dump.texts();
        // The header, the store's row, then the run's.
        ASSERT_LE(3u, rows.size());
        EXPECT_EQ(0u, rows[1].find("1,5,")) << rows[1];
        EXPECT_EQ(0u, rows[2].find("2,1,")) << rows[2];

        EXPECT_TRUE(other == FileBytes("other.db")) << "other.db was changed";
        EXPECT_EQ(std::set<std::string>({"./other.db", std::string("./") + name.file}),
                  [] {
                      std::set<std::string> files;
                      for (const auto& file : Contents(".")) files.insert(file.first);
                      return files;
                  }());
    }
}

// An empty database in WAL mode whose header counts free pages it does not
// have: the inspection reads no free page, the open needs one for the table.
void MakeOneWithALyingFreeList()
{
    Exec("history.db", "PRAGMA page_size=512; PRAGMA journal_mode=WAL");
    std::string bytes = FileBytes("history.db");
    ASSERT_EQ(512u, bytes.size());
    bytes.replace(32, 8, std::string("\0\0\0\x09\0\0\0\xff", 8));
    std::ofstream("history.db", std::ios::binary | std::ios::trunc) << bytes;
}

// An open that passed the inspection and failed after it leaves the folder
// as it found it: no -wal or -shm made, and none deleted.
TEST(HistoryFiles, AnOpenThatFailsAfterTheInspectionLeavesTheFolderAsItWas)
{
    const std::function<void()> besides[] = {[] {}, [] { std::ofstream("history.db-wal"); }};
    for (const auto& lay : besides) {
        testsupport::TempWorkDir dir;
        MakeOneWithALyingFreeList();
        lay();
        const auto before = Contents(".");
        SCOPED_TRACE(before.size() == 1 ? "nothing beside it" : "an empty -wal beside it");
        ASSERT_EQ(std::nullopt, HistoryStore::refusal("history.db"));
        EXPECT_THROW(HistoryStore("history.db"), ktohost::HistoryError);
        EXPECT_EQ("", ChangedFiles(before, Contents(".")));
    }
}

// A dump, a refused start and a clean end each leave nothing beside the
// history; a dump of a history that a killed run left folds its log in.
TEST(HistoryFiles, NothingIsLeftBesideTheHistoryAfterADumpARefusalOrACleanEnd)
{
    const PrivateTemporaryFolder temporary;
    testsupport::TempWorkDir dir;
    const auto besides = [] {
        return std::filesystem::exists("history.db-wal") || std::filesystem::exists("history.db-shm");
    };
    const Outcome first = Ktohost({"--rounds", "2", "--quiet", "--history", "history.db"},
                                  temporary.errorsFile());
    EXPECT_EQ(0, first.exitCode) << first.firstError;
    EXPECT_FALSE(besides()) << "after a clean end";

    RunnerRun dump({"--history-dump", "--history", "history.db"});
    EXPECT_EQ(0, dump.finish(20s));
    EXPECT_FALSE(besides()) << "after a dump";

    const Outcome refused = Ktohost({"--rounds", "1", "--history", "history.db", "--settings",
                                     "missing.json"},
                                    temporary.errorsFile());
    EXPECT_EQ(2, refused.exitCode);
    EXPECT_FALSE(besides()) << "after a refused start";

    {
        HistoryStore killed("killed.db");
        SaveNow(killed, 9, SomeRecord(9));
        for (const char* file : {"history.db", "history.db-wal", "history.db-shm"})
            std::filesystem::remove(file);
        CopyAsKilled("killed.db");
    }
    std::filesystem::remove("killed.db");
    RunnerRun killedDump({"--history-dump", "--csv", "--history", "history.db"});
    EXPECT_EQ(0, killedDump.finish(20s));
    EXPECT_EQ(2u, killedDump.texts().size());
    EXPECT_FALSE(besides()) << "after a dump of a killed run's history";
    EXPECT_TRUE(temporary.empty());
}
