// The device board and its two forms, /api/devices JSON and /metrics text,
// fed with the host's events as the sampling threads publish them.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "BoardEvents.h"
#include "device_board.h"
#include "devices_json.h"
#include "metrics_text.h"

namespace {

using ktohost::web::BoardSnapshot;
using ktohost::web::DeviceBoard;
using ktohost::web::DeviceSummary;
using ktohost::web::RecentValues;
using namespace webtest;

const DeviceSummary& Only(const BoardSnapshot& snapshot)
{
    EXPECT_EQ(snapshot.devices.size(), 1u);
    return snapshot.devices.front();
}

TEST(DeviceBoard, StateFollowsTheLastOutcomeUntilTheDeviceStops)
{
    struct Case {
        const char* name;
        std::vector<HostEvent> events;
        const char* state;
        const char* reason;
    };
    const Case cases[] = {
        {"started", {Started(7)}, "sampling", ""},
        {"failed", {Started(7), Failed(7, "timeout")}, "failing", "timeout"},
        {"recovered", {Failed(7, "timeout"), Sent(7, 1)}, "sampling", "timeout"},
        {"failed again", {Sent(7, 1), Failed(7, "timeout"), Failed(7, "reject")}, "failing", "reject"},
        {"stopped", {Failed(7, "timeout"), Stopped(7)}, "stopped", "timeout"},
        {"stopped stays", {Stopped(7), Sent(7, 1), Failed(7, "abort")}, "stopped", "abort"},
    };
    for (const auto& c : cases) {
        DeviceBoard board;
        for (const auto& event : c.events) board.onEvent(event);
        const auto snapshot = board.snapshot();
        const auto& device = Only(snapshot);
        EXPECT_STREQ(ktohost::web::stateName(device.state), c.state) << c.name;
        EXPECT_EQ(device.reason, c.reason) << c.name;
        EXPECT_EQ(device.dataId, 7u) << c.name;
    }
}

TEST(DeviceBoard, CountsRoundsFailuresAndSavesPerDevice)
{
    DeviceBoard board;
    for (const auto& event : {Sent(2, 1, 100.0), Saved(2), Failed(1, "timeout"), Sent(2, 5, 105.0),
                              Saved(2), Failed(1, "timeout"), Failed(1, "error class 0 code 25")})
        board.onEvent(event);
    const auto snapshot = board.snapshot();
    ASSERT_EQ(snapshot.devices.size(), 2u);
    const auto& failing = snapshot.devices[0];
    const auto& sampling = snapshot.devices[1];
    EXPECT_EQ(failing.dataId, 1u);
    EXPECT_EQ(failing.failedPasses, 3u);
    EXPECT_EQ(failing.failuresByReason.at("timeout"), 2u);
    EXPECT_EQ(failing.failuresByReason.at("error class 0 code 25"), 1u);
    EXPECT_EQ(failing.rounds, 0u);
    EXPECT_FALSE(failing.hasValues);
    EXPECT_EQ(sampling.rounds, 2u);
    EXPECT_EQ(sampling.recordsSaved, 2u);
    EXPECT_EQ(sampling.lastRoundAt, 105.0);
    EXPECT_EQ(sampling.values[3], 8.0f);
}

TEST(DeviceBoard, KeepsTheNewestRoundsAndABoundedSetOfReasons)
{
    DeviceBoard board;
    const std::size_t rounds = RecentValues::kCapacity + 7;
    for (std::size_t i = 0; i < rounds; ++i) board.onEvent(Sent(1, static_cast<float>(i)));
    for (int i = 0; i < 20; ++i) board.onEvent(Failed(1, "reason " + std::to_string(i)));
    const auto snapshot = board.snapshot();
    const auto& device = Only(snapshot);
    ASSERT_EQ(device.recent.size(), RecentValues::kCapacity);
    EXPECT_EQ(device.recent.at(0)[0], 7.0f);
    EXPECT_EQ(device.recent.at(RecentValues::kCapacity - 1)[0], static_cast<float>(rounds - 1));
    EXPECT_EQ(device.failuresByReason.size(), DeviceSummary::kMaxReasons + 1);
    EXPECT_EQ(device.failuresByReason.at("other"), 20u - DeviceSummary::kMaxReasons);
    EXPECT_EQ(device.failedPasses, 20u);
}

TEST(DeviceBoard, TakesEventsFromManyThreadsAtOnce)
{
    DeviceBoard board;
    std::vector<std::thread> threads;
    for (unsigned int id = 1; id <= 8; ++id)
        threads.emplace_back([&board, id] {
            for (int i = 0; i < 500; ++i) {
                board.onEvent(Exchanged(id, 0.001));
                board.onEvent(Sent(id, 1));
            }
        });
    for (auto& thread : threads) thread.join();
    const auto snapshot = board.snapshot();
    ASSERT_EQ(snapshot.devices.size(), 8u);
    for (const auto& device : snapshot.devices) EXPECT_EQ(device.rounds, 500u);
    EXPECT_EQ(snapshot.completedExchanges.count, 4000u);
}

TEST(DevicesJson, CarriesStateValuesAndCounters)
{
    DeviceBoard board;
    for (const auto& event : {Sent(3, 1, 100.0), Sent(3, 2, 105.0), Saved(3), Failed(3, "timeout")})
        board.onEvent(event);
    const auto json = ktohost::web::devicesJson(board.snapshot());
    ASSERT_EQ(json["devices"].size(), 1u);
    const auto& device = json["devices"][0];
    EXPECT_EQ(device["data_id"].asUInt(), 3u);
    EXPECT_EQ(device["state"].asString(), "failing");
    EXPECT_EQ(device["reason"].asString(), "timeout");
    EXPECT_EQ(device["object"].asString(), "analog-input 3000368");
    EXPECT_EQ(device["values"][0].asFloat(), 2.0f);
    ASSERT_EQ(device["recent"].size(), 2u);
    EXPECT_EQ(device["recent"][0][3].asFloat(), 4.0f);
    EXPECT_EQ(device["last_round"].asDouble(), 105.0);
    EXPECT_EQ(device["rounds"].asUInt64(), 2u);
    EXPECT_EQ(device["failed_passes"].asUInt64(), 1u);
    EXPECT_EQ(device["records_saved"].asUInt64(), 1u);
    EXPECT_EQ(device["failures"]["timeout"].asUInt64(), 1u);
}

TEST(MetricsText, CountersMatchTheEvents)
{
    DeviceBoard board;
    for (const auto& event : {Sent(1, 1, 1766311200.25), Saved(1), Sent(1, 2, 1766311205.5), Saved(1),
                              Failed(2, "timeout"), Exchanged(1, 0.0007), Exchanged(1, 0.003),
                              Exchanged(1, 7.0)})
        board.onEvent(event);
    const std::string text = ktohost::web::metricsText(board.snapshot());
    for (const char* line : {
             "# TYPE ktohost_rounds_total counter\n",
             "ktohost_rounds_total{data_id=\"1\"} 2\n",
             "ktohost_rounds_total{data_id=\"2\"} 0\n",
             "ktohost_failed_passes_total{data_id=\"2\",reason=\"timeout\"} 1\n",
             "ktohost_records_saved_total{data_id=\"1\"} 2\n",
             "ktohost_last_round_timestamp_seconds{data_id=\"1\"} 1766311205.5\n",
             "# TYPE ktohost_exchange_round_trip_seconds histogram\n",
             "ktohost_exchange_round_trip_seconds_bucket{outcome=\"done\",le=\"0.0005\"} 0\n",
             "ktohost_exchange_round_trip_seconds_bucket{outcome=\"done\",le=\"0.001\"} 1\n",
             "ktohost_exchange_round_trip_seconds_bucket{outcome=\"done\",le=\"0.005\"} 2\n",
             "ktohost_exchange_round_trip_seconds_bucket{outcome=\"done\",le=\"2.5\"} 2\n",
             "ktohost_exchange_round_trip_seconds_bucket{outcome=\"done\",le=\"+Inf\"} 3\n",
             "ktohost_exchange_round_trip_seconds_count{outcome=\"done\"} 3\n",
             "ktohost_exchange_round_trip_seconds_count{outcome=\"failed\"} 1\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    EXPECT_EQ(text.find("ktohost_last_round_timestamp_seconds{data_id=\"2\"}"), std::string::npos);
}

TEST(MetricsText, EscapesLabelValues)
{
    EXPECT_EQ(ktohost::web::escapeLabelValue("nothing is listening at 127.0.0.1:9"),
              "nothing is listening at 127.0.0.1:9");
    EXPECT_EQ(ktohost::web::escapeLabelValue("a \"b\" c\\d\ne"), "a \\\"b\\\" c\\\\d\\ne");
    DeviceBoard board;
    board.onEvent(Failed(4, "say \"no\"\n"));
    EXPECT_NE(ktohost::web::metricsText(board.snapshot())
                  .find("ktohost_failed_passes_total{data_id=\"4\",reason=\"say \\\"no\\\"\\n\"} 1\n"),
              std::string::npos);
}

}  // namespace
