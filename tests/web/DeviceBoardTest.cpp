// The device board and its two forms, /api/devices JSON and /metrics text,
// fed with the host's events as the sampling threads publish them.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "BoardEvents.h"
#include "device_board.h"
#include "devices_json.h"
#include "failure_kind.h"
#include "json_text.h"
#include "kto_version.h"
#include "metrics_text.h"

namespace {

using ktohost::web::BoardSnapshot;
using ktohost::web::DeviceBoard;
using ktohost::web::DeviceSummary;
using ktohost::web::RecentValues;
using namespace webtest;

// The reference points into the snapshot, so the snapshot must outlive its use. Most callers
// therefore keep the snapshot in a variable of its own first.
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
    // The reason outlasts the state: after a recovery the device is sampling again but still shows
    // "timeout", the last failure. A stop is final for the state, yet a later failure still
    // replaces the reason, as "abort" does in the last case.
    const Case cases[] = {
        {"started", {Started(7)}, "sampling", ""},
        {"failed", {Started(7), Failed(7, "timeout")}, "failing", "timeout"},
        {"recovered", {Failed(7, "timeout"), Sent(7, 1)}, "sampling", "timeout"},
        {"failed again", {Sent(7, 1), Failed(7, "timeout"), Failed(7, "reject")}, "failing", "reject"},
        {"stopped", {Failed(7, "timeout"), Stopped(7)}, "stopped", "timeout"},
        {"stopped stays", {Stopped(7), Sent(7, 1), Failed(7, "abort")}, "stopped", "abort"},
    };
    for (const auto& c : cases) {
        // A fresh board for each case, since all of them use device 7 and would otherwise inherit
        // the state left by the case before.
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
    // The events of two devices are interleaved and device 2 reports first, so the counts must be
    // kept by id and the order of the result cannot come from the order of arrival.
    for (const auto& event : {Sent(2, 1, 100.0), Saved(2), Failed(1, "timeout: no answer within 300 ms", 101.0),
                              Sent(2, 5, 105.0), Saved(2), Failed(1, "timeout: no answer within 300 ms", 106.0),
                              Failed(1, "error: object/unknown-object", 111.0)})
        board.onEvent(event);
    const auto snapshot = board.snapshot();
    // ASSERT rather than EXPECT, because the indexing below would read past the end if a device
    // were missing.
    ASSERT_EQ(snapshot.devices.size(), 2u);
    // Devices come out in order of their id: device 1 is first although device 2 sent the first
    // event.
    const auto& failing = snapshot.devices[0];
    const auto& sampling = snapshot.devices[1];
    EXPECT_EQ(failing.dataId, 1u);
    EXPECT_EQ(failing.failedPasses, 3u);
    // Failures are grouped by kind, not by the full reason: the two timeouts and the one error
    // make up the three failed passes.
    EXPECT_EQ(failing.failuresByKind.at("timeout"), 2u);
    EXPECT_EQ(failing.failuresByKind.at("error"), 1u);
    // The spell starts at the first failure, 101, and stays there, while failedAt moves on with
    // each failure to 111.
    EXPECT_EQ(failing.failingSince, 101.0);
    EXPECT_EQ(failing.failedAt, 111.0);
    EXPECT_EQ(failing.rounds, 0u);
    EXPECT_FALSE(failing.hasValues);
    EXPECT_EQ(sampling.rounds, 2u);
    EXPECT_EQ(sampling.recordsSaved, 2u);
    EXPECT_EQ(sampling.lastRoundAt, 105.0);
    // The second round replaced the first: its readings are 5, 6, 7 and 8, so the last one is 8.
    EXPECT_EQ(sampling.values[3], 8.0f);
}

TEST(DeviceBoard, KeepsTheNewestRounds)
{
    DeviceBoard board;
    // Seven rounds more than fit. Round i has i as its first reading, so rounds 0 to 6 must have
    // been dropped and the oldest one kept starts with 7.
    const std::size_t rounds = RecentValues::kCapacity + 7;
    for (std::size_t i = 0; i < rounds; ++i) board.onEvent(Sent(1, static_cast<float>(i)));
    const auto snapshot = board.snapshot();
    const auto& device = Only(snapshot);
    ASSERT_EQ(device.recent.size(), RecentValues::kCapacity);
    // Index 0 is the oldest round kept and kCapacity - 1 the newest, whatever place they have in
    // the storage.
    EXPECT_EQ(device.recent.at(0)[0], 7.0f);
    EXPECT_EQ(device.recent.at(RecentValues::kCapacity - 1)[0], static_cast<float>(rounds - 1));
}

// A failure since the last round stays the start of the failing spell; a
// round ends it.
TEST(DeviceBoard, FailingSinceTheFirstFailureAfterARound)
{
    DeviceBoard board;
    // The failures at 10 and 15 form one spell, which the round at 20 ends. The failure at 25
    // opens a new one, and the failure at 30, though of another kind, does not move its start.
    for (const auto& event : {Failed(1, "timeout", 10.0), Failed(1, "timeout", 15.0), Sent(1, 1, 20.0),
                              Failed(1, "reject: unrecognized-service", 25.0), Failed(1, "timeout", 30.0)})
        board.onEvent(event);
    const auto snapshot = board.snapshot();
    EXPECT_EQ(Only(snapshot).failingSince, 25.0);
    board.onEvent(Sent(1, 2, 35.0));
    // Zero stands for "not failing". The temporary snapshot lives until the end of the full
    // expression, so the reference that Only returns is still valid when the field is read.
    EXPECT_EQ(Only(board.snapshot()).failingSince, 0.0);
}

// The transport's reasons fall into a fixed set of kinds.
TEST(FailureKind, EachReasonOfTheTransportHasItsKind)
{
    // Details such as the time limit or the count of ignored answers must not change the kind. A
    // text that fits no known form, the empty one included, becomes "other", so each reason gets a
    // kind.
    const std::pair<const char*, const char*> cases[] = {
        {"timeout: no answer within 3000 ms", "timeout"},
        {"timeout: no answer within 300 ms (2 answer(s) with another invoke id ignored)", "timeout"},
        {"nothing is listening at 127.0.0.1:47808", "refused"},
        {"error: object/unknown-object", "error"},
        {"reject: unrecognized-service", "reject"},
        {"abort: out-of-resources", "abort"},
        {"malformed answer: Complex-ACK header truncated", "malformed"},
        {"segmented answer not supported", "segmented"},
        {"send failed: Permission denied", "send"},
        {"value is Unsigned, not REAL", "not-real"},
        {"answer names another object or property than requested", "mismatch"},
        {"no request awaiting an answer", "other"},
        {"", "other"},
    };
    for (const auto& [reason, kind] : cases) {
        EXPECT_STREQ(ktohost::web::failureKind(reason), kind) << reason;
        // The kind must also be in the published list. The elements are C strings, so the
        // predicate compares their text and not their addresses. The capture [kind = kind] makes a
        // copy because a lambda cannot portably capture a structured binding by its plain name in
        // C++17.
        EXPECT_NE(std::find_if(ktohost::web::kFailureKinds.begin(), ktohost::web::kFailureKinds.end(),
                               [kind = kind](const char* known) { return std::string(known) == kind; }),
                  ktohost::web::kFailureKinds.end())
            << kind;
    }
}

TEST(DeviceBoard, TakesEventsFromManyThreadsAtOnce)
{
    DeviceBoard board;
    std::vector<std::thread> threads;
    // Each thread feeds a device of its own, so its 500 rounds must come out exactly. The
    // histogram of completed exchanges is shared by all eight threads, so a lost update would show
    // there as fewer than 8 * 500 = 4000. The id is captured by value because the loop goes on
    // changing it.
    for (unsigned int id = 1; id <= 8; ++id)
        threads.emplace_back([&board, id] {
            for (int i = 0; i < 500; ++i) {
                board.onEvent(Exchanged(id, 0.001));
                board.onEvent(Sent(id, 1));
            }
        });
    // Joined before the snapshot is taken, so that the counts are final and the board outlives the
    // threads that refer to it.
    for (auto& thread : threads) thread.join();
    const auto snapshot = board.snapshot();
    ASSERT_EQ(snapshot.devices.size(), 8u);
    for (const auto& device : snapshot.devices) EXPECT_EQ(device.rounds, 500u);
    EXPECT_EQ(snapshot.completedExchanges.count, 4000u);
}

TEST(DevicesJson, CarriesStateValuesAndCounters)
{
    DeviceBoard board;
    // Two rounds, one save and one failure, each with a different effect on the counters. The
    // failure comes last, so the state is "failing" while the readings and the time of the last
    // round stay those of the second round.
    for (const auto& event : {Sent(3, 1, 100.0), Sent(3, 2, 105.0), Saved(3), Failed(3, "timeout")})
        board.onEvent(event);
    const auto json = ktohost::web::devicesJson(board.snapshot());
    ASSERT_EQ(json["devices"].size(), 1u);
    const auto& device = json["devices"][0];
    EXPECT_EQ(device["data_id"].asUInt(), 3u);
    EXPECT_EQ(device["state"].asString(), "failing");
    EXPECT_EQ(device["reason"].asString(), "timeout");
    // The object comes from the failure, since the rounds built by Sent name none.
    EXPECT_EQ(device["object"].asString(), "analog-input 3000368");
    EXPECT_EQ(device["values"][0].asFloat(), 2.0f);
    ASSERT_EQ(device["recent"].size(), 2u);
    // Recent rounds are listed oldest first: entry 0 is the round with 1, 2, 3 and 4, so its last
    // reading is 4, while "values" above starts with the newer round's 2.
    EXPECT_EQ(device["recent"][0][3].asFloat(), 4.0f);
    EXPECT_EQ(device["last_round"].asDouble(), 105.0);
    EXPECT_EQ(device["rounds"].asUInt64(), 2u);
    EXPECT_EQ(device["failed_passes"].asUInt64(), 1u);
    EXPECT_EQ(device["records_saved"].asUInt64(), 1u);
    EXPECT_EQ(device["failures"]["timeout"].asUInt64(), 1u);
}

// JSON has no NaN or infinity: a reading that is one is null in the
// devices' JSON (latest and recent values) and in the event's line alike,
// the record's other readings kept, never 1e+9999.
TEST(DevicesJson, ANonFiniteReadingIsNullThereAndInTheEventsLine)
{
    HostEvent sent = Sent(3, 1.0f, 100.0);
    // One finite reading stands among NaN and both infinities, to show that each reading is
    // replaced on its own and keeps its position.
    sent.values = {std::numeric_limits<float>::quiet_NaN(), 2.5f, std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity()};
    DeviceBoard board;
    board.onEvent(sent);
    const std::string devices = ktohost::web::jsonText(ktohost::web::devicesJson(board.snapshot()));
    const std::string line = ktohost::toJsonLine(sent);
    for (const std::string& text : {devices, line}) {
        EXPECT_NE(text.find("[null,2.5,null,null]"), std::string::npos) << text;
        // 1e+9999 is what JsonCpp writes for an infinity by default, so finding it would mean that
        // the value reached the writer unconverted.
        EXPECT_EQ(text.find("1e+9999"), std::string::npos) << text;
    }
    // The search above is already satisfied by the latest values alone, so the recent rounds are
    // checked separately, by their key and the doubled brackets.
    EXPECT_NE(devices.find("\"recent\":[[null,2.5,null,null]]"), std::string::npos) << devices;
}

TEST(MetricsText, CountersMatchTheEvents)
{
    DeviceBoard board;
    for (const auto& event : {Sent(1, 1, 1766311200.25), Saved(1), Sent(1, 2, 1766311205.5), Saved(1),
                              Failed(2, "timeout"), Exchanged(1, 0.0007), Exchanged(1, 0.003),
                              Exchanged(1, 7.0)})
        board.onEvent(event);
    const std::string text = ktohost::web::metricsText(board.snapshot());
    // Histogram buckets are cumulative: 0.0007 s counts from le 0.001 on, 0.003 s joins it at le
    // 0.005, and 7 s lies above 2.5 and shows in +Inf alone, which makes 0, 1, 2, 2 and 3. The
    // failed exchange has its own outcome and does not add to these. The timestamp must keep its
    // half second, which six significant digits would lose.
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
    // Device 2 has no round yet. Its round counter is served as 0, but a last-round time of 0
    // would read as a real moment in 1970, so that line is left out.
    EXPECT_EQ(text.find("ktohost_last_round_timestamp_seconds{data_id=\"2\"}"), std::string::npos);
}

// The device's identity and each point's name and units in _info series,
// the values by data id and object instance only; the reason label takes
// its kind; the build's version. A name from the network is escaped.
TEST(MetricsText, InfoSeriesCarryTheNamesAndValuesOnlyWhatIdentifiesThem)
{
    DeviceBoard board;
    // The points cover the cases of a description: a name that needs escaping, no name or units at
    // all, known unit codes (62 and 29) and a code without a name, 12345, which is shown as its
    // number.
    board.describe(5, {"return \"air\"", "127.0.0.1:47809", 3000001u, std::string("ktosim 2")},
                   {{3000367, std::string("probe \"T\"\n"), 62u},
                    {3000368, std::nullopt, std::nullopt},
                    {3000369, std::string("humidity"), 29u},
                    {3000370, std::string("pressure"), 12345u}});
    // Nothing is known of device 6, yet it still gets its info line and its point lines, with
    // empty labels.
    board.describe(6, {}, {});
    // The exchange has to precede the record: without it the record would count as restored from
    // the history, and the point values checked below would not be served.
    board.onEvent(Exchanged(5, 0.001, 100.0));
    board.onEvent(Sent(5, 45.66987f, 100.5));
    // This reason matches no known kind, so it is counted under "other" and its quotes and line
    // end stay out of the label.
    board.onEvent(Failed(6, "say \"no\"\n"));
    board.onEvent(Failed(6, "timeout: no answer within 300 ms"));
    const std::string text = ktohost::web::metricsText(board.snapshot());
    // Points take their readings by position: the first instance has 45.66987 and the fourth has
    // three more, 48.66987.
    for (const char* line : {
             "# TYPE ktohost_device_info gauge\n",
             "ktohost_device_info{data_id=\"5\",label=\"return \\\"air\\\"\",peer=\"127.0.0.1:47809\","
             "device_instance=\"3000001\",device_name=\"ktosim 2\"} 1\n",
             "ktohost_device_info{data_id=\"6\",label=\"\",peer=\"\",device_instance=\"\",device_name=\"\"} 1\n",
             "# TYPE ktohost_point_info gauge\n",
             "ktohost_point_info{data_id=\"5\",object_instance=\"3000367\",name=\"probe \\\"T\\\"\\n\","
             "units=\"degrees-celsius\"} 1\n",
             "ktohost_point_info{data_id=\"5\",object_instance=\"3000368\",name=\"\",units=\"\"} 1\n",
             "ktohost_point_info{data_id=\"5\",object_instance=\"3000369\",name=\"humidity\","
             "units=\"percent-relative-humidity\"} 1\n",
             "ktohost_point_info{data_id=\"5\",object_instance=\"3000370\",name=\"pressure\",units=\"12345\"} 1\n",
             "ktohost_point_info{data_id=\"6\",object_instance=\"3000370\",name=\"\",units=\"\"} 1\n",
             "# TYPE ktohost_point_value gauge\n",
             "ktohost_point_value{data_id=\"5\",object_instance=\"3000367\"} 45.66987\n",
             "ktohost_point_value{data_id=\"5\",object_instance=\"3000370\"} 48.66987\n",
             "ktohost_failed_passes_total{data_id=\"6\",reason=\"other\"} 1\n",
             "ktohost_failed_passes_total{data_id=\"6\",reason=\"timeout\"} 1\n",
             "# TYPE ktohost_build_info gauge\n",
             "# TYPE process_cpu_seconds_total counter\n",
             "# TYPE process_resident_memory_bytes gauge\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    const std::string build = std::string("ktohost_build_info{version=\"") + KTO_VERSION + "\"} 1\n";
    EXPECT_NE(text.find(build), std::string::npos) << text;
    // Goes through the text line by line, since the labels of one family can be checked only on
    // its own lines: the _info lines do contain "name=".
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        // rfind with position 0 can match at the start alone, so this is a prefix test that does
        // not search the rest of the line.
        if (line.rfind("ktohost_point_value{", 0) == 0) {
            EXPECT_EQ(line.find("name="), std::string::npos) << line;
        }
    }
    // Quotes, backslashes and line ends each become a two-character escape. The backslash in the
    // input must come out doubled, while those added for the quotes must not be escaped again.
    EXPECT_EQ(ktohost::web::escapeLabelValue("a \"b\" c\\d\ne"), "a \\\"b\\\" c\\\\d\\ne");
}

// A device is up after a complete pass (its exchanges, then its record),
// not after a record restored from the history; it is down while it fails
// and once it stopped, and its readings are served only while it is up.
TEST(MetricsText, UpFollowsTheLastPassAndReadingsOnlyWhileUp)
{
    struct Case {
        const char* name;
        std::vector<HostEvent> events;
        const char* health;  // the device's lines of these families, in order
    };
    // The first reading of Sent(7, 1), which each case with a record uses. The line must be
    // present exactly when the device is up.
    const std::string values = "ktohost_point_value{data_id=\"7\",object_instance=\"3000367\"} 1\n";
    // A pass runs from the start of its first exchange, its end less its round trip, to its record
    // or failure. The complete pass starts at 10.25 - 0.25 = 10 and ends at 11, so it lasts 1 s.
    // In "failing" the last pass is the failure at 25 with its 3 s round trip, which gives 3,
    // while the spell still dates from 18.25. The times are multiples of a quarter, so the
    // differences are exact.
    const Case cases[] = {
        {"started", {Started(7)}, "ktohost_device_up{data_id=\"7\"} 0\n"},
        {"restored from the history", {Started(7), Sent(7, 1, 10.0)}, "ktohost_device_up{data_id=\"7\"} 0\n"},
        {"a complete pass", {Started(7), Exchanged(7, 0.25, 10.25), Exchanged(7, 0.5, 10.75), Sent(7, 1, 11.0)},
         "ktohost_device_up{data_id=\"7\"} 1\nktohost_last_pass_duration_seconds{data_id=\"7\"} 1\n"},
        {"failing", {Exchanged(7, 0.25, 10.25), Sent(7, 1, 11.0), Exchanged(7, 0.5, 15.5), Failed(7, "timeout", 18.25),
                     Failed(7, "timeout", 25.0)},
         "ktohost_device_up{data_id=\"7\"} 0\nktohost_device_failing_since_seconds{data_id=\"7\"} 18.25\n"
         "ktohost_last_pass_duration_seconds{data_id=\"7\"} 3\n"},
        {"recovered", {Exchanged(7, 0.5, 15.5), Failed(7, "timeout", 18.25), Exchanged(7, 0.5, 25.5), Sent(7, 1, 26.0)},
         "ktohost_device_up{data_id=\"7\"} 1\nktohost_last_pass_duration_seconds{data_id=\"7\"} 1\n"},
        {"stopped", {Exchanged(7, 0.5, 25.5), Sent(7, 1, 26.0), Stopped(7)},
         "ktohost_device_up{data_id=\"7\"} 0\nktohost_last_pass_duration_seconds{data_id=\"7\"} 1\n"},
    };
    for (const auto& c : cases) {
        DeviceBoard board;
        for (const auto& event : c.events) board.onEvent(event);
        const std::string text = ktohost::web::metricsText(board.snapshot());
        std::string health;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            // The line end is kept, because the expected strings contain it.
            const std::string line = text.substr(at, end + 1 - at);
            // Matching lines are collected in the order of the text, so comparing them with the
            // expected string also checks the order of the families and that no unexpected line of
            // theirs appears, such as a duration for a restored record.
            for (const char* family : {"ktohost_device_up{", "ktohost_device_failing_since_seconds{",
                                       "ktohost_last_pass_duration_seconds{"})
                if (line.rfind(family, 0) == 0) health += line;
        }
        EXPECT_EQ(health, c.health) << c.name;
        // Taken from the served text rather than from the case, so the readings are checked
        // against what the same text says of the device.
        const bool up = health.rfind("ktohost_device_up{data_id=\"7\"} 1\n", 0) == 0;
        EXPECT_EQ(text.find(values) != std::string::npos, up) << c.name << "\n" << text;
    }
}

// One histogram for the run by default; per device when asked.
TEST(MetricsText, RoundTripsOfTheRunOrPerDevice)
{
    for (const bool perDevice : {false, true}) {
        DeviceBoard board(perDevice);
        // Device 2 has both a completed and a failed exchange. For the whole run that makes two
        // done and one failed; per device, the done ones split into one each.
        for (const auto& event : {Exchanged(1, 0.0007), Exchanged(2, 0.003), Failed(2, "timeout")})
            board.onEvent(event);
        const std::string text = ktohost::web::metricsText(board.snapshot());
        const std::vector<std::string> lines =
            perDevice ? std::vector<std::string>{
                            "ktohost_exchange_round_trip_seconds_count{data_id=\"1\",outcome=\"done\"} 1\n",
                            "ktohost_exchange_round_trip_seconds_count{data_id=\"2\",outcome=\"done\"} 1\n",
                            "ktohost_exchange_round_trip_seconds_count{data_id=\"2\",outcome=\"failed\"} 1\n"}
                      : std::vector<std::string>{
                            "ktohost_exchange_round_trip_seconds_count{outcome=\"done\"} 2\n",
                            "ktohost_exchange_round_trip_seconds_count{outcome=\"failed\"} 1\n"};
        for (const auto& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
        // The run's histogram must carry no data_id at all. Per device, the first such count has
        // to be device 1's completed one, so no other per-device count may stand before it.
        EXPECT_EQ(text.find("ktohost_exchange_round_trip_seconds_count{data_id"), perDevice ? text.find(lines[0]) : std::string::npos);
    }
}

}  // namespace
