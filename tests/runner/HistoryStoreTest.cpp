#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "RunnerRun.h"
#include "history_store.h"
#include "support/TempWorkDir.h"

namespace {

using Bytes = std::vector<unsigned char>;
using ktohost::HistoryError;
using ktohost::HistoryStore;
using runnertest::FileBytes;
using runnertest::QueryRows;

// A 27-byte record: data id, four values, ttime year/month/day/hour/minute/second.
Bytes Record(std::uint32_t dataId, std::array<float, 4> values, unsigned year, unsigned char month,
             unsigned char day, unsigned char hour, unsigned char minute, unsigned char second)
{
    Bytes bytes(27);
    std::memcpy(bytes.data(), &dataId, 4);
    std::memcpy(bytes.data() + 4, values.data(), 16);
    const unsigned char stamp[7] = {static_cast<unsigned char>(year & 0xFF),
                                    static_cast<unsigned char>(year >> 8), month, day, hour, minute,
                                    second};
    std::memcpy(bytes.data() + 20, stamp, 7);
    return bytes;
}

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

void Exec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

}  // namespace

TEST(HistoryStore, StoresRecordsWithDecodedColumnsAndServesTheNewestPerDevice)
{
    testsupport::TempWorkDir dir;
    dir.write("history.db", "");  // an empty file is an empty database: the table is made
    const Bytes first = Record(7, {21.5f, 17.5f, 55.0f, 96.25f}, 2025, 3, 4, 5, 6, 7);
    const Bytes other = Record(8, {1.0f, -2.5f, 3.25f, 1e6f}, 2024, 12, 31, 23, 59, 59);
    const Bytes second = Record(7, {22.0f, 18.0f, 54.5f, 95.75f}, 2025, 3, 4, 5, 6, 12);
    const Bytes noTime = Record(9, {0.5f, 0.5f, 0.5f, 0.5f}, 0, 0, 0, 0, 0, 0);
    const Bytes shortRecord{1, 2, 3, 4, 5};
    {
        HistoryStore store("history.db");
        EXPECT_EQ(std::nullopt, store.newest(7));
        const auto row1 = store.save(7, first);
        store.save(8, other);
        const auto row3 = store.save(7, second);
        EXPECT_LT(row1, row3);
        store.save(9, noTime);
        store.save(10, shortRecord);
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
        EXPECT_EQ(expected[i], Row(rows[i].begin(), rows[i].begin() + 7)) << "row " << i;
        const std::string& savedAt = rows[i][7];
        EXPECT_TRUE(savedAt.size() == 23 && savedAt[4] == '-' && savedAt[10] == ' ' &&
                    savedAt[19] == '.')
            << savedAt;
    }
}

namespace {

struct RefusedFile {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* reason;
};

void MakeOursThenDamageTheTable(const std::string& path)
{
    {
        HistoryStore store(path);
        for (std::uint32_t id = 1; id <= 50; ++id)
            store.save(id, Record(id, {1.0f, 2.0f, 3.0f, 4.0f}, 2025, 1, 1, 0, 0, 0));
    }
    // Page 1 holds the schema and stays; the table's pages become garbage.
    std::string bytes = FileBytes(path);
    ASSERT_GT(bytes.size(), 4096u * 2);
    for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

TEST(HistoryStore, RefusesAFileThatIsNotItsHistoryAndLeavesItAsItWas)
{
    const RefusedFile files[] = {
        {"text file",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary) << std::string(3000, 'x') << "\nnot a database\n";
         },
         "not an SQLite database"},
        {"database of another program",
         [](const std::string& path) {
             Exec(path, "CREATE TABLE readings (at TEXT, value REAL);"
                        "INSERT INTO readings VALUES ('monday', 1.5), ('tuesday', 2.5);");
         },
         "an SQLite database of something else (table readings)"},
        {"our table name with another schema",
         [](const std::string& path) {
             Exec(path, "CREATE TABLE device_history (id INTEGER PRIMARY KEY, value TEXT);"
                        "INSERT INTO device_history (value) VALUES ('kept');");
         },
         "table device_history has another schema (id INTEGER, value TEXT)"},
        {"our table without its collection time",
         [](const std::string& path) {
             Exec(path, "CREATE TABLE device_history (id INTEGER PRIMARY KEY, data_id INTEGER NOT NULL,"
                        " saved_at TEXT NOT NULL, record BLOB NOT NULL, value1 REAL, value2 REAL,"
                        " value3 REAL, value4 REAL)");
         },
         "has another schema"},
        {"damaged history", MakeOursThenDamageTheTable, "malformed"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        testsupport::TempWorkDir dir;
        file.make("history.db");
        const std::string before = FileBytes("history.db");
        ASSERT_FALSE(before.empty());
        try {
            HistoryStore store("history.db");
            store.newest(1);
            store.save(1, Record(1, {0, 0, 0, 0}, 2025, 1, 1, 0, 0, 0));
            ADD_FAILURE() << "accepted";
        } catch (const HistoryError& error) {
            const std::string text = error.what();
            EXPECT_NE(std::string::npos, text.find("history history.db: ")) << text;
            EXPECT_NE(std::string::npos, text.find(file.reason)) << text;
        }
        EXPECT_EQ(before, FileBytes("history.db"));
    }
}
