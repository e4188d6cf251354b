// The page's reads of the history leave nothing beside it: whichever closes
// last, the store or the page, the log is folded into the file and no -wal
// or -shm stays.
#include <gtest/gtest.h>


#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "history/history_store.h"
#include "live_page.h"
#include "page_client.h"
#include "support/TempWorkDir.h"

namespace {

// Builds a 27-byte record: the id in bytes 0 to 3, zeros as the readings up to byte 19, and the
// time in the last seven.
std::vector<unsigned char> Record(unsigned int id)
{
    std::vector<unsigned char> bytes(27, 0);
    std::memcpy(bytes.data(), &id, 4);
    // The year comes low byte first: 0x07EA is 2026, then month 12, day 21 and 10:00:00.
    const unsigned char time[7] = {0xEA, 0x07, 12, 21, 10, 0, 0};
    std::memcpy(bytes.data() + 20, time, 7);
    return bytes;
}

}  // namespace

TEST(HistoryRead, APageThatServedTheHistoryLeavesNothingBesideIt)
{
    for (const bool storeClosesFirst : {true, false}) {
        SCOPED_TRACE(storeClosesFirst ? "the store closes first, as ktohost does" : "the page stops first");
        testsupport::TempWorkDir dir;
        const std::string history = dir.path() + "/history.db";
        auto store = std::make_unique<ktohost::HistoryStore>(history);
        for (unsigned int i = 0; i < 50; ++i) store->save(3, Record(3), nullptr);
        // The page is asked for row 50 below, so the fifty saves have to be in the file before it
        // reads.
        store->flush();
        ktohost::web::WebServerConfig config;
        config.historyPath = history;
        auto page = std::make_unique<ktohost::web::LivePage>(config);
        page->start();
        {
            const auto rows = ktohost::web::pageGet(page->port(), "/api/history?data_id=3");
            ASSERT_TRUE(rows);
            EXPECT_EQ(200, rows->status) << rows->body;
            // The history file is new for each pass, so fifty saves number their rows up to 50.
            EXPECT_NE(std::string::npos, rows->body.find("\"row\":50")) << rows->body;
        }
        if (storeClosesFirst) store.reset();
        page.reset();
        // After a store that closed first this does nothing, as the pointer is already empty;
        // otherwise the store closes here, after the page.
        store.reset();
        EXPECT_FALSE(std::filesystem::exists(history + "-wal"));
        EXPECT_FALSE(std::filesystem::exists(history + "-shm"));
        EXPECT_EQ(std::nullopt, ktohost::HistoryStore::refusal(history));
    }
}
