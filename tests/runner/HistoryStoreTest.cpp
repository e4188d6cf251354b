/*
 * Runs the history store against real SQLite files and checks what it writes, which files it
 * refuses, when it reports a save and what survives a kill. Each case works in its own TempWorkDir
 * with relative file names, so that object must exist before any file is made. Fixtures build
 * databases, damage their bytes, or copy them while a second connection is still open. Results are
 * then read back through separate SQLite queries as well as through the store. Where closing the
 * store is part of the check, a block ends its life before the files are looked at.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "HistoryFixtures.h"
#include "RunnerRun.h"
#include "history/history_dump.h"
#include "history/history_store.h"
#include "support/TempWorkDir.h"

namespace {

using namespace std::chrono_literals;
using namespace historytest;
using ktohost::HistoryError;
using ktohost::HistoryStore;
using ktohost::SaveResult;
using runnertest::FileBytes;
using runnertest::QueryRows;

// Upper case matters: the text is compared as it stands with what SQLite's hex() returns. Byte
// 0x1F gives '1' (0x1F >> 4 is 1) and then 'F' (0x1F & 0xF is 15).
std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

// The file keeps its length, so its header still agrees with its size and the damage shows only
// when the pages themselves are read. The case of a file cut inside a page covers the other kind.
void MakeOursThenDamageTheTable(const std::string& path)
{
    MakeOurs(path);
    // Page 1 holds the schema and stays; the table's pages become garbage.
    std::string bytes = FileBytes(path);
    // Page 1 and more than one further page are needed, or there would be too little table to
    // damage.
    ASSERT_GT(bytes.size(), 4096u * 2);
    // The cast keeps the low eight bits, so the pattern repeats every 256 bytes: offset 4096
    // becomes 0xA5, offset 4097 becomes 0xA4.
    for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Our history in 512-byte pages whose index cell claims a length that runs
// past the end of its page: what SQLite reads there lies outside the file.
void MakeOursWithAnIndexCellPastItsPage(const std::string& path)
{
    // The page size has to be set before the first table, since it no longer applies once the
    // database has pages. The table is created before its index, which puts the table on page 2
    // and the index on page 3.
    Exec(path,
         "PRAGMA page_size=512;"
         "CREATE TABLE device_history (id INTEGER PRIMARY KEY, data_id INTEGER NOT NULL,"
         " saved_at TEXT NOT NULL, record BLOB NOT NULL, value1 REAL, value2 REAL, value3 REAL,"
         " value4 REAL, collected_at TEXT);"
         "CREATE INDEX device_history_by_device ON device_history (data_id, id);"
         "INSERT INTO device_history (data_id, saved_at, record) VALUES (7, 'monday', x'01');");
    std::string bytes = FileBytes(path);
    // The offsets below hold only for this layout of one schema page, one table page and one index
    // page.
    ASSERT_EQ(3u * 512, bytes.size());
    // Page 3 is the index; its only cell begins where its cell content area does.
    const std::size_t page = 2 * 512;
    // A b-tree page keeps the start of its cell content area as two big-endian bytes at offsets 5
    // and 6. Bytes 0x01 0xF0 would give 256 + 240 = 496, hence file offset 1024 + 496 = 1520.
    // Without the casts a byte of 0x80 or more could turn negative where char is signed.
    const std::size_t cell = page + (static_cast<unsigned char>(bytes[page + 5]) << 8 |
                                     static_cast<unsigned char>(bytes[page + 6]));
    // Page 3 is the last one, so the end of the file is also the end of the page. A byte of 0xFF
    // has the continuation bit of SQLite's variable-length integers set, so the cell's length does
    // not end inside the page.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(cell), bytes.end(), '\xff');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One row of the refusal table. The make function runs inside a fresh folder, path is what the
// store is then given, and reason need only occur somewhere in the message, so it can be a
// fragment. The name serves the failure trace alone.
struct RefusedFile {
    const char* name;
    const char* path;
    std::function<void()> make;
    const char* reason;
};

}  // namespace

TEST(HistoryStore, StoresRecordsWithDecodedColumnsAndServesTheNewestPerDevice)
{
    testsupport::TempWorkDir dir;
    dir.write("history.db", "");  // an empty file is an empty database: the table is made
    // The readings in these records are exact in binary, so widening them from float to a REAL
    // column leaves their short text unchanged and the rows can be compared as strings.
    const Bytes first = Record(7, {21.5f, 17.5f, 55.0f, 96.25f}, 2025, 3, 4, 5, 6, 7);
    const Bytes other = Record(8, {1.0f, -2.5f, 3.25f, 1e6f}, 2024, 12, 31, 23, 59, 59);
    const Bytes second = Record(7, {22.0f, 18.0f, 54.5f, 95.75f}, 2025, 3, 4, 5, 6, 12);
    // Month 0 and day 0 make no date: collected_at is expected to be NULL while the four values
    // are still decoded.
    const Bytes noTime = Record(9, {0.5f, 0.5f, 0.5f, 0.5f}, 0, 0, 0, 0, 0, 0);
    // Shorter than the 27 bytes of a full record: the bytes are kept as they are and each decoded
    // column is NULL.
    const Bytes shortRecord{1, 2, 3, 4, 5};
    {
        // The block closes this store, so that the reopened one below has to take its newest
        // records from the file and not from memory.
        HistoryStore store("history.db");
        EXPECT_EQ(std::nullopt, store.newest(7));
        const auto row1 = SaveNow(store, 7, first);
        SaveNow(store, 8, other);
        // Device 7 is saved again after device 8, so newest(7) must pick the later of two rows
        // that are not neighbours.
        const auto row3 = SaveNow(store, 7, second);
        ASSERT_TRUE(row1.saved()) << row1.failure;
        EXPECT_LT(row1.row, row3.row);
        SaveNow(store, 9, noTime);
        SaveNow(store, 10, shortRecord);
        EXPECT_EQ(second, store.newest(7));
        EXPECT_EQ(other, store.newest(8));
        EXPECT_EQ(shortRecord, store.newest(10));
        EXPECT_EQ(std::nullopt, store.newest(11));
    }

    HistoryStore reopened("history.db");
    EXPECT_EQ(second, reopened.newest(7));
    EXPECT_EQ(noTime, reopened.newest(9));

    const auto rows = QueryRows("history.db",
                                "SELECT data_id, value1, value2, value3, value4, collected_at, "
                                "hex(record), saved_at FROM device_history ORDER BY id");
    using Row = std::vector<std::string>;
    const Row expected[] = {
        {"7", "21.5", "17.5", "55.0", "96.25", "2025-03-04 05:06:07", Hex(first)},
        {"8", "1.0", "-2.5", "3.25", "1000000.0", "2024-12-31 23:59:59", Hex(other)},
        {"7", "22.0", "18.0", "54.5", "95.75", "2025-03-04 05:06:12", Hex(second)},
        {"9", "0.5", "0.5", "0.5", "0.5", "NULL", Hex(noTime)},
        {"10", "NULL", "NULL", "NULL", "NULL", "NULL", "0102030405"},
    };
    ASSERT_EQ(std::size(expected), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The first seven columns are fixed by the input. The eighth, saved_at, changes from run
        // to run, so only its shape is checked: "2025-03-04 05:06:07.123" has 19 characters, a
        // point and three digits, 23 in all.
        EXPECT_EQ(expected[i], Row(rows[i].begin(), rows[i].begin() + 7)) << "row " << i;
        const std::string& savedAt = rows[i][7];
        EXPECT_TRUE(savedAt.size() == 23 && savedAt[4] == '-' && savedAt[10] == ' ' &&
                    savedAt[19] == '.')
            << savedAt;
    }
}

// The dump writes each reading as the shortest text that reads back as the
// same float, taken from the record's own bits (so a NaN stays one), under a
// header that names each point by its instance.
TEST(HistoryStore, DumpWritesEachReadingAsItsShortestFloatText)
{
    testsupport::TempWorkDir dir;
    dir.write("history.db", "");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    {
        HistoryStore store("history.db");
        // The value 11.0026722 is expected back as 11.002672, because the shorter text already
        // reads back as the same float. The last reading is the largest finite float.
        SaveNow(store, 7, Record(7, {11.0026722f, 0.1f, -1e-7f, 3.4028235e38f}, 2025, 3, 4, 5, 6, 7));
        // SQLite stores a NaN bound to a column as NULL, so the value columns alone could not give
        // the "nan" expected below.
        SaveNow(store, 7, Record(7, {nan, inf, -inf, 55.0f}, 2025, 3, 4, 5, 6, 12));
        SaveNow(store, 8, Bytes{1, 2, 3});
    }
    std::ostringstream csv;
    ktohost::dumpHistory("history.db", true, csv);
    std::vector<std::string> lines;
    std::istringstream in(csv.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(4u, lines.size()) << csv.str();
    EXPECT_EQ("id,data_id,saved_at,collected_at,ai-3000367,ai-3000368,ai-3000369,ai-3000370",
              lines[0]);
    const auto readings = [](const std::string& line) {
        std::size_t at = 0;
        // Steps past the four commas that end id, data_id, saved_at and collected_at. For the
        // short record the collection time is empty as well, and what remains is the three commas
        // between four empty readings.
        for (int comma = 0; comma < 4; ++comma) at = line.find(',', at) + 1;
        return line.substr(at);
    };
    EXPECT_EQ("11.002672,0.1,-1e-07,3.4028235e+38", readings(lines[1]));
    EXPECT_EQ("nan,inf,-inf,55", readings(lines[2]));
    EXPECT_EQ(",,,", readings(lines[3]));
}

// Each file is refused, before anything is written, with its own reason,
// both when asked and when opened; every file in the folder keeps its bytes
// and no file comes or goes.
TEST(HistoryStore, RefusesWhatIsNotItsHistoryAndLeavesEveryFileAsItWas)
{
    const RefusedFile files[] = {
        {"text file", "history.db",
         [] {
             std::ofstream("history.db", std::ios::binary)
                 << std::string(3000, 'x') << "\nnot a database\n";
         },
         "not an SQLite database; left untouched"},
        {"database of another program", "history.db", [] { Exec("history.db", kOtherProgram); },
         "an SQLite database of something else (table readings) without table device_history"},
        {"our table beside another program's", "history.db",
         [] {
             // In DELETE mode the new table goes into the database file itself. A later case puts
             // such a table in the write-ahead log only.
             MakeOurs("history.db");
             Exec("history.db", "PRAGMA journal_mode=DELETE; CREATE TABLE notes (text TEXT)");
         },
         "an SQLite database of something else (table notes) besides table device_history"},
        {"our table name with another schema", "history.db",
         [] {
             Exec("history.db", "CREATE TABLE device_history (id INTEGER PRIMARY KEY, value TEXT);"
                                "INSERT INTO device_history (value) VALUES ('kept');");
         },
         "table device_history has another schema (id INTEGER, value TEXT)"},
        {"our table without its collection time", "history.db",
         [] {
             Exec("history.db",
                  "CREATE TABLE device_history (id INTEGER PRIMARY KEY, data_id INTEGER NOT NULL,"
                  " saved_at TEXT NOT NULL, record BLOB NOT NULL, value1 REAL, value2 REAL,"
                  " value3 REAL, value4 REAL)");
         },
         "has another schema"},
        {"damaged history", "history.db", [] { MakeOursThenDamageTheTable("history.db"); },
         "damaged SQLite database: database disk image is malformed"},
        {"history whose index cell runs past its page", "history.db",
         [] { MakeOursWithAnIndexCellPastItsPage("history.db"); },
         "damaged SQLite database: database disk image is malformed"},
        {"history cut inside a page", "history.db",
         [] {
             MakeOurs("history.db");
             // Leaves page 1 and 100 bytes of page 2, 4196 bytes in all, while the header in page
             // 1 still gives the old page count.
             std::filesystem::resize_file("history.db", 4096 + 100);
         },
         "damaged SQLite database: its header does not match its size"},
        {"another program's log left beside it", "history.db",
         [] {
             // The connection must stay open until the copy is made: closing the last connection
             // would move the log into the database and delete it.
             Connection other("other.db");
             other.exec(std::string("PRAGMA journal_mode=WAL;") + kOtherProgram);
             CopyAsKilled("other.db");
         },
         "an SQLite database of something else (table readings) without table device_history"},
        {"ours with another program's table in its log", "history.db",
         [] {
             // The database is complete and closed before the second connection adds the table, so
             // the file alone looks like ours and only its log tells otherwise.
             MakeOurs("other.db");
             Connection other("other.db");
             other.exec("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept')");
             CopyAsKilled("other.db");
         },
         "(table notes) besides table device_history"},
        {"another program's hot journal", "history.db",
         [] {
             Exec("other.db", kOtherProgram);
             Connection other("other.db");
             // Without a COMMIT the rollback journal is still on the disk when the files are
             // copied. The assertion after the copy makes sure that the case really has one.
             other.exec("BEGIN; UPDATE readings SET value = 9; DELETE FROM readings");
             CopyAsKilled("other.db");
             ASSERT_TRUE(std::filesystem::exists("history.db-journal"));
         },
         "a rollback journal history.db-journal lies beside it; left untouched"},
        {"ours with a log that is not SQLite's", "history.db",
         [] {
             MakeOurs("history.db");
             // A log header of 32 bytes and one frame of 24 + 4096 bytes make 4152, so these 5000
             // bytes are long enough for a log and only their content gives them away.
             std::ofstream("history.db-wal", std::ios::binary) << std::string(5000, 'w');
         },
         "a write-ahead log history.db-wal that is not its own lies beside it; left untouched"},
        {"empty file with a log beside it", "history.db",
         [] {
             Connection other("other.db");
             other.exec(std::string("PRAGMA journal_mode=WAL;") + kOtherProgram);
             std::filesystem::copy_file("other.db-wal", "history.db-wal");
             std::ofstream("history.db");
         },
         "a write-ahead log history.db-wal that is not its own lies beside it"},
        {"missing file with a journal where it would be", "history.db",
         [] { std::ofstream("history.db-journal") << "journal"; },
         "it is missing but its -wal, -shm or -journal lies there; left untouched"},
        {"missing file with a shared-memory index where it would be", "history.db",
         [] { std::ofstream("history.db-shm") << std::string(32768, '\0'); },
         "it is missing but its -wal, -shm or -journal lies there; left untouched"},
        {"read-only history", "history.db",
         [] {
             MakeOurs("history.db");
             ::chmod("history.db", 0444);
         },
         "it is read-only; left untouched"},
        {"directory", "history.db", [] { std::filesystem::create_directory("history.db"); },
         "it is a directory"},
        {"folder that cannot be written", "locked/history.db",
         [] {
             // No history.db lies in this folder, so it would have to be made there. Mode 0555
             // lets the folder be listed and entered but nothing be created in it.
             std::filesystem::create_directory("locked");
             ::chmod("locked", 0555);
         },
         "its folder locked cannot be written"},
        {"folder that does not exist", "none/history.db", [] {}, "its folder none does not exist"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        testsupport::TempWorkDir dir;
        file.make();
        // The helper database is removed once make has returned and its connections are closed,
        // and before the snapshot, so that only the files of the case are compared. Removing a
        // file that is not there is no error.
        std::filesystem::remove("other.db");
        std::filesystem::remove("other.db-wal");
        std::filesystem::remove("other.db-shm");
        std::filesystem::remove("other.db-journal");
        const auto before = Contents(".");

        const auto refusal = HistoryStore::refusal(file.path);
        ASSERT_TRUE(refusal);
        // Searching backwards from position 0 can match only at the start, so this checks a
        // prefix.
        EXPECT_EQ(0u, refusal->rfind(std::string("history ") + file.path + ": ", 0)) << *refusal;
        EXPECT_NE(std::string::npos, refusal->find(file.reason)) << *refusal;
        // Opening must fail with the very text that refusal() gave, so the two ways of asking
        // cannot drift apart.
        try {
            HistoryStore store(file.path);
            ADD_FAILURE() << "opened";
        } catch (const HistoryError& error) {
            EXPECT_EQ(*refusal, error.what());
        }
        // Nothing is restored between the two attempts, so one comparison covers both of them.
        EXPECT_EQ(before, Contents("."));
        ::chmod("locked", 0755);
    }
}

// Missing, empty, ours, and ours as a killed run left it (its log and shared
// memory beside it): each is opened, keeps what it held, and is closed
// without anything left beside it.
TEST(HistoryStore, OpensWhatIsEmptyOrOursAndClosesItClean)
{
    // The rows member counts what the file holds after make. Cases with rows must include data id
    // 1, because newest(1) is used to tell whether the old rows are served.
    struct Accepted {
        const char* name;
        std::function<void()> make;
        std::size_t rows;
    };
    const Accepted cases[] = {
        {"missing", [] {}, 0},
        {"empty", [] { std::ofstream("history.db"); }, 0},
        {"ours without rows", [] { HistoryStore("history.db"); }, 0},
        {"ours", [] { MakeOurs("history.db"); }, 50},
        {"ours as a reader left it",
         [] {
             MakeOurs("history.db");
             QueryRows("history.db", "SELECT count(*) FROM device_history");
         },
         50},
        {"ours with the log of a killed run",
         [] {
             // This store is still open when the copy is taken. SaveNow waits for each report, so
             // the three rows are committed by then.
             HistoryStore killed("other.db");
             for (std::uint32_t id = 1; id <= 3; ++id) SaveNow(killed, id, SomeRecord(id));
             CopyAsKilled("other.db");
             ASSERT_TRUE(std::filesystem::exists("history.db-wal"));
         },
         3},
        {"ours as a run killed while it wrote its index left it",
         [] {
             HistoryStore killed("other.db");
             for (std::uint32_t id = 1; id <= 3; ++id) SaveNow(killed, id, SomeRecord(id));
             CopyAsKilled("other.db");
             // The second copy of the index's header is written first.
             std::fstream index("history.db-shm", std::ios::in | std::ios::out | std::ios::binary);
             // The index header is kept twice, 48 bytes each, so byte 48 + 16 = 64 lies in the
             // second copy. Only that copy changes; the two then disagree, and SQLite rebuilds the
             // index from the log.
             index.seekp(48 + 16);
             index.put('\x7f');
         },
         3},
        {"ours as a power cut left it: the index ahead of the log",
         [] {
             HistoryStore killed("other.db");
             for (std::uint32_t id = 1; id <= 3; ++id) SaveNow(killed, id, SomeRecord(id));
             CopyAsKilled("other.db");
             // The last save's frames did not reach the disk.
             const auto size = std::filesystem::file_size("history.db-wal");
             // One frame is a 24-byte header and a 4096-byte page. The last frame of a transaction
             // carries its commit mark, so cutting that one frame voids the whole third save and
             // two rows remain.
             std::filesystem::resize_file("history.db-wal", size - (24 + 4096));
         },
         2},
    };
    for (const auto& accepted : cases) {
        SCOPED_TRACE(accepted.name);
        testsupport::TempWorkDir dir;
        accepted.make();
        EXPECT_EQ(std::nullopt, HistoryStore::refusal("history.db"));
        {
            HistoryStore store("history.db");
            EXPECT_EQ(accepted.rows == 0, !store.newest(1));
            EXPECT_TRUE(SaveNow(store, 1, SomeRecord(1)).saved());
        }
        EXPECT_FALSE(std::filesystem::exists("history.db-wal"));
        EXPECT_FALSE(std::filesystem::exists("history.db-shm"));
        // The save made above adds one row to those already there: 50 become 51, and a missing
        // file ends with 1.
        EXPECT_EQ(std::to_string(accepted.rows + 1),
                  QueryRows("history.db", "SELECT count(*) FROM device_history").at(0).at(0));
        EXPECT_EQ("ok", QueryRows("history.db", "PRAGMA integrity_check").at(0).at(0));
    }
}

// Saves within one commit interval wait for it and are committed together;
// each is reported only when another program can already read its row.
TEST(HistoryStore, SavesAreCommittedTogetherAndReportedOnlyOnceCommitted)
{
    testsupport::TempWorkDir dir;
    const auto rowsSeen = [] {
        return std::stoul(QueryRows("history.db", "SELECT count(*) FROM device_history").at(0).at(0));
    };
    // Both are declared before the store because closing it still calls the callback, which uses
    // them. The lock is needed while the callback can run beside the test's own reads.
    std::mutex mutex;
    std::vector<std::pair<SaveResult, unsigned long>> reports;  // with the rows seen then
    const auto report = [&](const SaveResult& result) {
        // Counted inside the callback through a separate connection, so the number is what another
        // program can read at the moment of the report.
        const unsigned long seen = rowsSeen();
        std::lock_guard<std::mutex> lock(mutex);
        reports.emplace_back(result, seen);
    };
    const auto reported = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return reports.size();
    };
    {
        // With an interval of an hour no timer can cause a commit during the test; what follows
        // the first commit comes from flush or from closing.
        HistoryStore store("history.db", std::chrono::hours(1));
        store.save(1, SomeRecord(1), report);  // the first commit does not wait
        // Waits at most 200 times 10 ms, about two seconds, for the first report.
        for (int i = 0; i < 200 && reported() == 0; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(1u, reported());

        store.save(2, SomeRecord(2), report);
        store.save(3, SomeRecord(3), report);
        // Gives a commit that came too early the time to show itself before the counts are
        // checked.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(1u, reported());
        EXPECT_EQ(1u, rowsSeen());
        store.flush();
        // There is no polling here: flush must not return before the reports of the saves it
        // commits have been made.
        EXPECT_EQ(3u, reported());
        store.save(4, SomeRecord(4), report);  // committed and reported on closing
    }
    ASSERT_EQ(4u, reports.size());
    // Saves 2 and 3 share one commit, so both see three rows at their report; the fourth is
    // committed on closing and sees four.
    const unsigned long seenAtReport[] = {1, 3, 3, 4};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(reports[i].first.saved()) << reports[i].first.failure;
        EXPECT_EQ(static_cast<std::int64_t>(i + 1), reports[i].first.row);
        EXPECT_EQ(seenAtReport[i], reports[i].second);
    }
    EXPECT_FALSE(std::filesystem::exists("history.db-wal"));
}

// Another program holds the write lock past the store's patience: the save
// is reported as not saved, with the reason; the next one succeeds.
TEST(HistoryStore, ASaveThatCannotBeCommittedIsReportedWithItsReason)
{
    testsupport::TempWorkDir dir;
    HistoryStore store("history.db");
    {
        Connection other("history.db");
        // IMMEDIATE takes the write lock at once, without a change to any row. The store is opened
        // earlier, so it is the save that meets the lock and not the opening.
        other.exec("BEGIN IMMEDIATE");
        const SaveResult failed = SaveNow(store, 1, SomeRecord(1));
        EXPECT_FALSE(failed.saved());
        EXPECT_EQ("history history.db: database is locked", failed.failure);
        other.exec("ROLLBACK");
    }
    const SaveResult next = SaveNow(store, 2, SomeRecord(2));
    EXPECT_TRUE(next.saved()) << next.failure;
    // A failed save is neither served from memory nor carried along with the next commit.
    EXPECT_EQ(std::nullopt, store.newest(1));
}

// A file that can grow no more (a full disk; here the limit of a file's
// size) fails the last checkpoint: the close says what it leaves beside the
// file, and the log keeps every save.
TEST(HistoryStore, ACloseWhoseCheckpointFailsSaysWhatItLeavesBesideTheFile)
{
    testsupport::TempWorkDir dir;
    HistoryStore store("history.db");
    // Enough rows that the database file must grow when the log is copied into it. The flush puts
    // them all in the log before the limit is set.
    for (std::uint32_t id = 1; id <= 200; ++id) store.save(id, SomeRecord(id), nullptr);
    store.flush();
    ASSERT_TRUE(std::filesystem::exists("history.db-wal"));
    rlimit before{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &before));
    rlimit full = before;
    // At its present size the file can be rewritten but not extended. Only the soft limit is
    // lowered, so the process may raise it again afterwards.
    full.rlim_cur = std::filesystem::file_size("history.db");
    // By default this signal ends the process. Ignored, it lets the write fail with an error that
    // the store can report, so it must be set before the limit and restored after it.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &full));
    const auto message = store.close();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(message);
    EXPECT_EQ(0u, message->find("history history.db: history.db-wal and history.db-shm left beside "
                                "it, with saves the file lacks: the last checkpoint failed ("))
        << *message;
    // A second close has nothing more to say, and a save after it is reported as failed instead of
    // being dropped in silence.
    EXPECT_EQ(std::nullopt, store.close());
    EXPECT_EQ("history history.db: closed", SaveNow(store, 1, SomeRecord(1)).failure);
    // A new connection reads the file together with its log, so all 200 saves are there and the
    // one refused after closing is not.
    EXPECT_EQ(std::vector<std::vector<std::string>>{{"200"}},
              QueryRows("history.db", "SELECT count(*) FROM device_history"));
}

// ktohost killed with SIGKILL again and again on the same history: every
// save it reported is there, the file is intact, and the next run opens it.
TEST(HistoryStore, EverySaveReportedBeforeAKillIsKept)
{
    testsupport::TempWorkDir dir;
    const std::string saved = "history saved as row ";
    // Collected over all three runs, so a row reported in the first must also outlive the two
    // later kills.
    std::set<std::string> reportedRows;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        runnertest::RunnerRun runner({"--devices", "20", "--history", "h.db"});
        std::size_t seen = 0;
        // The kills come after 5, 12 and 19 reports, at different points of the run.
        const std::size_t killAt = 5 + 7 * static_cast<std::size_t>(run);
        ASSERT_TRUE(runner.readUntil(
            [&](const std::string& line) {
                const auto at = line.find(saved);
                if (at == std::string::npos) return false;
                reportedRows.insert(line.substr(at + saved.size()));
                return ++seen == killAt;
            },
            30s));
        // SIGKILL cannot be caught, so the program gets no chance to close its history or to bring
        // the log into the file.
        ASSERT_TRUE(runner.process().signal(SIGKILL));
        ASSERT_TRUE(runner.process().wait(5s));
    }
    EXPECT_EQ("ok", QueryRows("h.db", "PRAGMA integrity_check").at(0).at(0));
    std::set<std::string> stored;
    for (const auto& row : QueryRows("h.db", "SELECT id FROM device_history")) stored.insert(row[0]);
    // The check goes one way only: a row committed just before the kill may be stored without its
    // report having been read.
    for (const auto& row : reportedRows) EXPECT_EQ(1u, stored.count(row)) << "row " << row;
}
