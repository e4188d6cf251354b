// Discovery over loopback against simulators: Who-Is by broadcast to
// 127.255.255.255 on one simulator's port (a broadcast reaches one port
// only, so a second simulator on another port is asked by unicast), the
// four points of each device, and what --discover prints of them: the
// table, JSON and CSV, with the device's own texts escaped.

#include <atomic>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/character_set.h"
#include "bacnet/names.h"
#include "bacnet/silent_devices.h"
#include "bacnet/udp_socket.h"
#include "commissioning/discovery.h"
#include "commissioning/discovery_report.h"
#include "commissioning/who_is_plan.h"

using namespace ktohost;
using namespace std::chrono_literals;
using bacnet::BacnetSimulator;
using bacnet::Endpoint;

namespace {

constexpr std::uint32_t kLoopbackBroadcast = 0x7FFFFFFF;

// Settings for a simulator whose answers can be compared exactly. A point listed in absentPoints
// is reported as an unknown object when it is read.
BacnetSimulator::Options simulatorOptions(std::uint32_t instance,
                                          std::set<std::uint32_t> absentPoints = {})
{
    BacnetSimulator::Options options;
    options.device.instance = instance;
    options.device.vendorId = 7;
    options.absentPoints = std::move(absentPoints);
    // A clock that stands still at 15 s keeps the changing points constant however long a test
    // takes: the ramp is 10 + 0.5 * 15 = 17.5, the humidity 50 + 5 sin(pi / 2) = 55, the level 100
    // - 0.25 * 15 = 96.25.
    options.clock = [] { return 15.0; };
    return options;
}

// Keeps the waits short, as a test may have to sit through them. Expected texts below contain
// "within 500 ms" and timeout_ms 500, so a change of the timeout here has to be made there as
// well. Tests that need another readTimeout set it on the result.
DiscoveryOptions askingFor(std::vector<Endpoint> broadcastTo, std::vector<Endpoint> peers)
{
    DiscoveryOptions options;
    options.broadcastTo = std::move(broadcastTo);
    options.peers = std::move(peers);
    options.timeout = 500ms;
    options.readTimeout = 1000ms;
    return options;
}

Endpoint broadcastTo(const BacnetSimulator& simulator)
{
    return {kLoopbackBroadcast, simulator.port()};
}

// Each run of blanks as one blank and no blank before a line end or at a
// line start: the table's content without its column widths.
std::string withSingleBlanks(const std::string& text)
{
    std::string result;
    for (char c : text) {
        // Drops a blank at the start of the text, after another blank or after a line end, so the
        // result never holds two in a row.
        if (c == ' ' && (result.empty() || result.back() == ' ' || result.back() == '\n')) continue;
        // For that reason one pop_back is enough to clear the end of a line: "a   b  \n  c"
        // becomes "a b\nc".
        if (c == '\n' && !result.empty() && result.back() == ' ') result.pop_back();
        result += c;
    }
    return result;
}

// A loopback port that nothing answers on.
Endpoint silentPort()
{
    // Port 0 lets the system choose an unused port. The number is read while the socket is still
    // bound, and the socket goes out of scope on return.
    bacnet::UdpSocket closed(Endpoint{0x7F000001, 0});
    return closed.local();
}

TEST(Discovery, FindsZeroOneAndTwoDevices)
{
    BacnetSimulator first(simulatorOptions(3000000));
    BacnetSimulator second(simulatorOptions(17));

    // The simulators must exist before this table, which takes their ports. The expected devices
    // are in order of instance and not in the order they were asked: 17 comes before 3000000
    // although the broadcast went to the latter.
    const struct {
        const char* name;
        DiscoveryOptions options;
        std::vector<std::pair<std::uint32_t, Endpoint>> found;
    } cases[] = {
        {"nothing on the port", askingFor({{kLoopbackBroadcast, silentPort().port}}, {silentPort()}),
         {}},
        {"one by broadcast", askingFor({broadcastTo(first)}, {}),
         {{3000000, first.endpoint()}}},
        {"one by unicast", askingFor({}, {second.endpoint()}), {{17, second.endpoint()}}},
        {"two: broadcast and unicast", askingFor({broadcastTo(first)}, {second.endpoint()}),
         {{17, second.endpoint()}, {3000000, first.endpoint()}}},
        {"the same device twice is listed once",
         askingFor({broadcastTo(first)}, {first.endpoint()}), {{3000000, first.endpoint()}}},
    };
    for (const auto& c : cases) {
        const auto devices = findDevices(c.options);
        // ASSERT, because the loop below indexes both lists up to devices.size().
        ASSERT_EQ(c.found.size(), devices.size()) << c.name;
        for (std::size_t i = 0; i < devices.size(); ++i) {
            EXPECT_EQ(c.found[i].first, devices[i].iAm.deviceInstance) << c.name;
            EXPECT_EQ(c.found[i].second, devices[i].address) << c.name;
            EXPECT_EQ(7u, devices[i].iAm.vendorId) << c.name;
        }
    }
}

// A device may broadcast its I-Am rather than answer the asker: it is heard
// where the Who-Is was broadcast.
TEST(Discovery, HearsAnIAmThatIsBroadcastInsteadOfSentBack)
{
    // A bare socket instead of a simulator, so that the test itself decides where the I-Am goes.
    bacnet::UdpSocket device(Endpoint{0x7F000001, 0});
    // Without this the system refuses to send a datagram to a broadcast address.
    device.allowBroadcast();
    // No simulator has this port, so an I-Am sent there is heard only if findDevices itself
    // listens on the port it broadcasts to.
    const Endpoint broadcast{kLoopbackBroadcast, silentPort().port};
    // findDevices blocks until its timeout, so the answer has to come from a second thread.
    std::thread answer([&] {
        // The limit lets the thread end, and the join below return, even when no Who-Is arrives.
        const auto whoIs = device.receive(2000ms);
        if (whoIs && bacnet::decodeWhoIs(whoIs->bytes.data(), whoIs->bytes.size()))
            device.sendTo(bacnet::encodeIAm({99, 480, 3, 5}), broadcast);
    });
    // The Who-Is reaches the device by unicast, through the peers; the broadcast target is there
    // for the answer to come back on.
    const auto devices = findDevices(askingFor({broadcast}, {device.local()}));
    // Joined before the first ASSERT, which would leave the test early: destroying a thread that
    // is still joinable terminates the program.
    answer.join();
    ASSERT_EQ(1u, devices.size());
    EXPECT_EQ((bacnet::IAm{99, 480, 3, 5}), devices[0].iAm);
    // The address is the sender of the I-Am, not the broadcast address it was sent to.
    EXPECT_EQ(device.local(), devices[0].address);
}

TEST(Discovery, ReportsEachPointPresentOrMissingInTheTable)
{
    BacnetSimulator complete(simulatorOptions(3000000));
    BacnetSimulator lacking(simulatorOptions(3000001, {3000369}));

    // Unlike findDevices, discover goes on to read the points of the devices it has found.
    const auto devices =
        discover(askingFor({broadcastTo(complete)}, {lacking.endpoint()}));
    ASSERT_EQ(2u, devices.size());
    EXPECT_TRUE(devices[0].hasAllPoints());
    EXPECT_FALSE(devices[1].hasAllPoints());
    ASSERT_EQ(4u, devices[1].points.size());
    // Points are listed in order of instance from 3000367, so index 2 is 3000369, the one left
    // out.
    EXPECT_EQ(PointVerdict::Missing, devices[1].points[2].verdict);
    EXPECT_EQ("error: object/unknown-object", devices[1].points[2].problem);

    // The simulators at t = 15 s: 21.5, 10 + 0.5 t, 50 + 5 sin(2 pi t / 60), 100 - 0.25 t.
    const std::string a = complete.endpoint().text();
    const std::string b = lacking.endpoint().text();
    const auto options = askingFor({broadcastTo(complete)}, {lacking.endpoint()});
    // The device columns are filled on a device's first line only, so once blanks are squeezed the
    // other lines begin with analog-input. The line about the object-list follows the device that
    // lacks a point; the complete device has none. Of the 4 objects counted there, 3 are analog
    // inputs.
    EXPECT_EQ("DEVICE DEVICE-NAME ADDRESS VENDOR MAX-APDU POINT STATE VALUE UNITS NAME\n"
              "3000000 \"ktosim\" " + a + " 7 1476 analog-input 3000367 present 21.5 degrees-celsius (62) \"probe temperature\"\n"
              "analog-input 3000368 present 17.5 percent (98) \"probe ramp\"\n"
              "analog-input 3000369 present 55 percent-relative-humidity (29) \"probe humidity\"\n"
              "analog-input 3000370 present 96.25 percent (98) \"probe level\"\n"
              "3000001 \"ktosim\" " + b + " 7 1476 analog-input 3000367 present 21.5 degrees-celsius (62) \"probe temperature\"\n"
              "analog-input 3000368 present 17.5 percent (98) \"probe ramp\"\n"
              "analog-input 3000369 missing error: object/unknown-object - -\n"
              "analog-input 3000370 present 96.25 percent (98) \"probe level\"\n"
              "device 3000001: its object-list of 4 objects names 3 analog inputs: 3000367 "
              "\"probe temperature\", 3000368 \"probe ramp\", 3000370 \"probe level\"\n"
              "2 devices found, 1 with all 4 points of the probe\n",
              withSingleBlanks(discoveryTable(devices, options)));
    const std::string at = std::to_string(complete.port());
    // No search is run here: an empty device list makes the table say what was asked, and it takes
    // that from the options alone.
    EXPECT_EQ("no device answered Who-Is within 500 ms (Who-Is broadcast to 127.255.255.255:" + at +
                  " on lo, unicast to " + b + " on lo, from 127.0.0.1 on lo)\n",
              discoveryTable({}, options));
}

// Cells of one CSV line, with RFC 4180 quoting.
std::vector<std::string> csvCells(const std::string& line)
{
    // Starts with one cell, so that n separating commas give n + 1 cells and an empty line gives
    // one empty cell.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A doubled quote inside quotes stands for one quote. This has to be tested before the
        // single quote below, which would switch quoting off and on again and lose the character:
        // "a ""x"", b",c gives the cells a "x", b and c.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            // A comma inside quotes does not get here; it falls through to the last branch and
            // stays part of the cell.
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    // end is set in the condition, and start moves just past each line end. For "a\nb\n" the ends
    // are 1 and 3, so start finishes at 4, the size of the text.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    // An unfinished last line would be missing from the result, so it is reported here and not
    // silently lost.
    EXPECT_EQ(text.size(), start) << "text after the last line end";
    return result;
}

// A device's object-name that would set the window title, clear the screen,
// and forge a table line and a CSV row: shown escaped in the table and the
// CSV, as it is in the JSON.
TEST(Discovery, TextsFromTheDeviceAreEscapedInTheTableAndTheCsvAndExactInJson)
{
    // A hex escape in a literal takes in all hex digits that follow it, so the character after one
    // must not be such a digit; here it is ']', a backslash or '['.
    const std::string evil = "evil\x1b]0;owned\x07\x1b[2J\n3000001 \"x\" 10.0.0.9:47808 0 1476";
    auto simulator = simulatorOptions(3000000);
    simulator.device.name = evil;
    BacnetSimulator device(simulator);
    const auto options = askingFor({}, {device.endpoint()});
    const auto devices = discover(options);
    ASSERT_EQ(1u, devices.size());
    // The name is held as the device sent it. Escaping belongs to the output functions, which is
    // why the JSON below can still give the exact text.
    ASSERT_EQ(evil, devices[0].name.value_or(""));
    // In the table the name stands in quotes, so its own quotes get a backslash too.
    const std::string escaped = "\"evil\\x1b]0;owned\\x07\\x1b[2J\\n3000001 \\\"x\\\" 10.0.0.9:47808 0 1476\"";

    const std::string table = discoveryTable(devices, options);
    const auto tableLines = lines(table);
    // The heading, four points and the summary. A raw line end in the name would make it seven.
    EXPECT_EQ(6u, tableLines.size()) << table;
    EXPECT_NE(std::string::npos, tableLines.at(1).find(escaped)) << table;
    // The cast keeps bytes above 0x7F from being negative, and so counted as control characters,
    // where char is signed.
    for (const char c : table) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n');

    const std::string csv = discoveryCsv(devices);
    const auto csvLines = lines(csv);
    // The heading and one row for each of the four points.
    ASSERT_EQ(5u, csvLines.size()) << csv;
    for (const std::string& line : csvLines) {
        for (const char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
        // As many cells as the heading has columns. A quote or comma that escaped its quoting
        // would change the number.
        EXPECT_EQ(14u, csvCells(line).size()) << line;
    }
    // Control characters are backslashed as in the table, but quotes are doubled the CSV way, so
    // csvCells gives them back without a backslash.
    EXPECT_EQ("evil\\x1b]0;owned\\x07\\x1b[2J\\n3000001 \"x\" 10.0.0.9:47808 0 1476",
              csvCells(csvLines.at(1)).at(1));

    Json::Value json;
    std::string errors;
    std::istringstream in(discoveryJson(devices, options));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &json, &errors)) << errors;
    // The parser undoes JSON's own escapes, so this compares the original bytes, control
    // characters included.
    EXPECT_EQ(evil, json["devices"][0]["name"].asString());
}

// --json and --csv carry what the table does, for scripts: units by number
// and name, values as the device sent them, a missing point with its problem.
TEST(Discovery, JsonAndCsvHoldEveryDeviceAndPoint)
{
    BacnetSimulator complete(simulatorOptions(3000000));
    BacnetSimulator lacking(simulatorOptions(3000001, {3000369}));
    const auto options = askingFor({broadcastTo(complete)}, {lacking.endpoint()});
    const auto devices = discover(options);
    ASSERT_EQ(2u, devices.size());

    Json::Value json;
    std::string errors;
    std::istringstream in(discoveryJson(devices, options));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &json, &errors)) << errors;
    EXPECT_EQ(500, json["timeout_ms"].asInt());
    EXPECT_EQ("broadcast to 127.255.255.255:" + std::to_string(complete.port()) +
                  " on lo, unicast to " + lacking.endpoint().text() + " on lo, from 127.0.0.1 on lo",
              json["who_is"].asString());
    ASSERT_EQ(2u, json["devices"].size());
    const Json::Value& first = json["devices"][0];
    EXPECT_EQ(3000000u, first["instance"].asUInt());
    EXPECT_EQ(complete.endpoint().text(), first["address"].asString());
    EXPECT_EQ(7u, first["vendor_id"].asUInt());
    EXPECT_EQ(1476u, first["max_apdu"].asUInt());
    EXPECT_TRUE(first["all_points"].asBool());
    ASSERT_EQ(4u, first["points"].size());
    const struct {
        unsigned int instance;
        double value;
        unsigned int units;
        const char* unitsName;
        const char* name;
    } points[] = {{3000367, 21.5, 62, "degrees-celsius", "probe temperature"},
                  {3000368, 17.5, 98, "percent", "probe ramp"},
                  {3000369, 55.0, 29, "percent-relative-humidity", "probe humidity"},
                  {3000370, 96.25, 98, "percent", "probe level"}};
    for (unsigned int i = 0; i < 4; ++i) {
        const Json::Value& point = first["points"][i];
        EXPECT_EQ(points[i].instance, point["instance"].asUInt());
        EXPECT_EQ("present", point["state"].asString());
        // Compared with a tolerance because the humidity comes from a sine and the values are
        // passed on as floating point.
        EXPECT_NEAR(points[i].value, point["value"].asDouble(), 1e-4);
        EXPECT_EQ(points[i].units, point["units"].asUInt());
        EXPECT_EQ(points[i].unitsName, point["units_name"].asString());
        EXPECT_EQ(points[i].name, point["name"].asString());
    }
    const Json::Value& missing = json["devices"][1]["points"][2];
    EXPECT_FALSE(json["devices"][1]["all_points"].asBool());
    EXPECT_EQ("missing", missing["state"].asString());
    EXPECT_EQ("error: object/unknown-object", missing["problem"].asString());
    // Reading an absent key of a const Json::Value also gives null, so isNull accepts both an
    // absent and a null entry. isMember is the stricter test: value must not be there at all.
    EXPECT_TRUE(missing["units"].isNull() && missing["name"].isNull() && !missing.isMember("value"));
    // The list of analog inputs is given for the device that lacks a point, to show what it has
    // instead, and not for the complete one.
    EXPECT_TRUE(first["analog_inputs"].isNull());
    const Json::Value& listed = json["devices"][1]["analog_inputs"];
    ASSERT_EQ(3u, listed.size());
    // The list holds what the device really has, so with 3000369 gone index 2 is 3000370.
    EXPECT_EQ(3000370u, listed[2]["instance"].asUInt());
    EXPECT_EQ("probe level", listed[2]["name"].asString());
    // isArray is checked as well because empty() is also true of a null value.
    EXPECT_TRUE(json["defects"].isArray() && json["defects"].empty());

    const auto csv = lines(discoveryCsv(devices));
    // The heading and 2 * 4 points.
    ASSERT_EQ(9u, csv.size());
    EXPECT_EQ("device,device_name,address,vendor_id,max_apdu,point,state,value,units,units_name,"
              "name,problem,reliability,out_of_service",
              csv[0]);
    EXPECT_EQ((std::vector<std::string>{"3000000", "ktosim", complete.endpoint().text(), "7", "1476",
                                        "3000367", "present", "21.5", "62", "degrees-celsius",
                                        "probe temperature", "", "no-fault-detected", "false"}),
              csvCells(csv[1]));
    // Rows 1 to 4 are the first device and 5 to 8 the second, so row 7 is its third point. The
    // device's cells are repeated in this row, where the table leaves them blank, so a script can
    // read it by itself.
    EXPECT_EQ((std::vector<std::string>{"3000001", "ktosim", lacking.endpoint().text(), "7", "1476",
                                        "3000369", "missing", "", "", "", "",
                                        "error: object/unknown-object", "", ""}),
              csvCells(csv[7]));
}

// What discovery says of each point, from what the simulator's status
// properties give: faults by their reliability, out-of-service, units
// other than expected, and a point that is missing with what the
// object-list has instead.
TEST(Discovery, GivesEachPointItsVerdict)
{
    // Together with the two faults and the expected units below, this gives the four points four
    // different verdicts in one run.
    BacnetSimulator simulator(simulatorOptions(40, {3000369}));
    simulator.setFault(3000367, bacnet::PointFault::unreliable(*bacnet::reliabilityNamed("over-range")));
    simulator.setFault(3000368, bacnet::PointFault::of(bacnet::PointFault::Kind::OutOfService));
    auto options = askingFor({}, {simulator.endpoint()});
    // 3000370 reports percent (98) and is expected in degrees-celsius (62), which makes it the
    // mismatch. 3000369 needs no entry, as a missing point has no units to compare.
    options.expectedUnits = {{3000367, 62}, {3000368, 98}, {3000370, 62}};
    const auto devices = discover(options);
    ASSERT_EQ(1u, devices.size());
    const FoundDevice& device = devices[0];

    const struct {
        PointVerdict verdict;
        const char* problem;
        const char* state;  // in the table
    } expected[] = {
        {PointVerdict::Fault, "reliability over-range", "fault: over-range"},
        {PointVerdict::OutOfService, "out-of-service", "out-of-service"},
        {PointVerdict::Missing, "error: object/unknown-object", "missing"},
        {PointVerdict::UnexpectedUnits, "units percent (98), expected degrees-celsius (62)",
         "units-unexpected: not degrees-celsius (62)"},
    };
    ASSERT_EQ(4u, device.points.size());
    const std::string table = discoveryTable(devices, options);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].verdict, device.points[i].verdict) << i;
        EXPECT_EQ(expected[i].problem, device.points[i].problem) << i;
        // Looks through the whole table, so it shows that the state is printed, not on which line.
        EXPECT_NE(std::string::npos, table.find(expected[i].state)) << table;
    }
    // BACnet orders the status flags in-alarm, fault, overridden, out-of-service: a fault sets the
    // second, a point out of service the fourth.
    EXPECT_EQ((std::vector<bool>{false, true, false, false}), device.points[0].reading.statusFlags);
    EXPECT_EQ((std::vector<bool>{false, false, false, true}), device.points[1].reading.statusFlags);
    // Compared with true and not just tested, since an optional that holds false would pass a
    // plain test.
    EXPECT_EQ(true, device.points[1].reading.outOfService);
    EXPECT_FALSE(device.hasAllPoints());
    ASSERT_TRUE(device.objectListRead);
    EXPECT_EQ(4u, device.objectCount);
    ASSERT_EQ(3u, device.analogInputs.size());
    EXPECT_EQ(3000370u, device.analogInputs[2].instance);
    EXPECT_EQ("probe level", device.analogInputs[2].name.value_or(""));
}

// What the status properties alone say when a device gives one and not the
// other, and which verdict wins when several apply.
TEST(Discovery, JudgesThePointFromWhateverStatusItGives)
{
    const std::vector<bool> faultFlag{false, true, false, false};
    const std::vector<bool> outOfServiceFlag{false, false, false, true};
    // A reading is given as value, status flags, out-of-service, reliability, units and problem,
    // with {} for what the device did not give. The rows fix the precedence: a missing value
    // first, then a fault, then out-of-service, and units last. With the out-of-service flag set
    // and reliability 4, for example, the verdict is Fault, "reliability open-loop".
    const struct {
        const char* name;
        PointReading reading;
        std::optional<std::uint32_t> expectedUnits;
        PointVerdict verdict;
        const char* problem;
    } cases[] = {
        {"nothing but a value", {1.0f, {}, {}, {}, {}, ""}, 62, PointVerdict::Present, ""},
        {"no value", {{}, {}, {}, {}, {}, "no answer within 5 ms"}, {}, PointVerdict::Missing,
         "no answer within 5 ms"},
        {"fault flag without reliability", {1.0f, faultFlag, {}, {}, {}, ""}, {},
         PointVerdict::Fault, "fault flag set, reliability not given"},
        {"out-of-service flag only", {1.0f, outOfServiceFlag, {}, {}, {}, ""}, {},
         PointVerdict::OutOfService, "out-of-service"},
        {"a fault before out-of-service", {1.0f, outOfServiceFlag, true, 4u, {}, ""}, {},
         PointVerdict::Fault, "reliability open-loop"},
        {"out-of-service before the units", {1.0f, {}, true, 0u, 98u, ""}, 62,
         PointVerdict::OutOfService, "out-of-service"},
        {"units not read are no verdict", {1.0f, {}, false, 0u, {}, ""}, 62, PointVerdict::Present, ""},
        {"no expectation, no units verdict", {1.0f, {}, false, 0u, 98u, ""}, {}, PointVerdict::Present, ""},
    };
    for (const auto& c : cases) {
        // judgePoint works on the reading alone, so these cases need no simulator.
        const PointJudgement judgement = judgePoint(c.reading, c.expectedUnits);
        EXPECT_EQ(c.verdict, judgement.verdict) << c.name;
        EXPECT_EQ(c.problem, judgement.problem) << c.name;
    }
}

// Devices that answer Who-Is and no read (forged I-Ams): each is asked once,
// all at once, and given up; the answering device beside them is checked
// whole.
TEST(Discovery, DevicesThatAnswerNoReadCostOneTimeoutEachAndAllAtOnce)
{
    constexpr std::size_t kSilent = 8;
    // Eight devices with the instances 500 to 507.
    bacnet::SilentDevices silent(kSilent, 500);
    BacnetSimulator answering(simulatorOptions(3000000));
    // The place in this list does not matter: results are ordered by instance, so the simulator,
    // 3000000, comes last and the silent devices keep the indexes 0 to 7.
    std::vector<Endpoint> peers = {answering.endpoint()};
    for (std::size_t i = 0; i < kSilent; ++i) peers.push_back(silent.endpoint(i));
    auto options = askingFor({}, peers);
    // Ten times the progress interval below, so that there is time for progress lines before the
    // silent devices are given up.
    options.readTimeout = 2000ms;
    std::vector<std::string> progress;
    options.progress = [&progress](const std::string& line) { progress.push_back(line); };
    options.progressAfter = 200ms;
    options.progressEvery = 200ms;
    const auto devices = discover(options);

    // It said what it waited for while it waited.
    const bool toldTheWait = std::any_of(progress.begin(), progress.end(), [](const std::string& line) {
        return line.find("1 of 9 devices checked, 8 in flight; waiting ") != std::string::npos &&
               line.find(": device 50") != std::string::npos &&
               line.find(" object-name") != std::string::npos;
    });
    EXPECT_TRUE(toldTheWait) << ::testing::PrintToString(progress);
    ASSERT_EQ(kSilent + 1, devices.size());
    for (std::size_t i = 0; i < kSilent; ++i) {
        const FoundDevice& device = devices[i];
        EXPECT_EQ(500 + i, device.iAm.deviceInstance);
        EXPECT_TRUE(device.silent);
        EXPECT_FALSE(device.name);
        // The first read without an answer ends the questions to that device; its points are then
        // reported as missing without being asked for.
        EXPECT_EQ(1u, silent.requests(i)) << "device " << 500 + i << " asked more than once";
        ASSERT_EQ(4u, device.points.size());
        for (const PointReport& point : device.points) {
            EXPECT_EQ(PointVerdict::Missing, point.verdict);
            EXPECT_EQ("not asked: the device answered no read", point.problem);
        }
    }
    // Every silent device was asked before the first of them could have
    // timed out: they were waited for together, not one after another.
    auto first = *silent.firstRequestAt(0), last = first;
    for (std::size_t i = 1; i < kSilent; ++i) {
        first = std::min(first, *silent.firstRequestAt(i));
        last = std::max(last, *silent.firstRequestAt(i));
    }
    // Asked one after another, the last would have started at least 7 * 2 s = 14 s after the
    // first.
    EXPECT_LT(last - first, options.readTimeout);
    EXPECT_FALSE(devices.back().silent);
    EXPECT_TRUE(devices.back().hasAllPoints());
}

// One address that answers a Who-Is with twenty I-Ams and no read (a
// forger): the devices checked at once are asked, the others are not.
TEST(Discovery, ManyForgedIAmsFromOneAddressCostOneTimeout)
{
    constexpr std::uint32_t kForged = 20;
    bacnet::UdpSocket forger(Endpoint{0x7F000001, 0});
    // Shared between the forging thread and the test, hence atomic, as is the counter below.
    std::atomic<bool> done{false};
    std::atomic<unsigned int> reads{0};
    std::thread forging([&] {
        while (!done) {
            // A short wait, so that the loop looks at done again soon after it is set.
            const auto datagram = forger.receive(20ms);
            if (!datagram) continue;
            // Whatever is not a Who-Is counts as a read, and is left without an answer.
            if (!bacnet::decodeWhoIs(datagram->bytes.data(), datagram->bytes.size())) {
                ++reads;
                continue;
            }
            // Instances 900 to 919, all from this socket's address, so they differ by instance
            // alone.
            for (std::uint32_t instance = 900; instance < 900 + kForged; ++instance)
                forger.sendTo(bacnet::encodeIAm({instance, 1476, 3, 0}), datagram->sender);
        }
    });
    auto options = askingFor({}, {forger.local()});
    options.readTimeout = 300ms;
    const auto devices = discover(options);
    // Set before the join, which would otherwise wait for ever, and both come before the ASSERT
    // that may leave the test.
    done = true;
    forging.join();
    ASSERT_EQ(kForged, devices.size());
    for (const FoundDevice& device : devices) EXPECT_TRUE(device.silent) << device.iAm.deviceInstance;
    // Twenty devices are listed, but no more reads may arrive than are checked at once: when those
    // go unanswered, the others at the address are marked silent without a request.
    EXPECT_LE(reads.load(), options.concurrency);
}

TEST(Discovery, AsksAWideRangeInChunks)
{
    // A chunk holds at least 100 instances, and more where 100 chunks would not cover the range.
    // For 0..4194303 that is 4194304 / 100 rounded up, 41944: the first chunk ends at 41943, and
    // the last starts at 99 * 41944 = 4152456. For 0..1000 the eleventh chunk is left with 1000
    // alone.
    const struct {
        const char* name;
        std::optional<bacnet::InstanceRange> range;
        std::size_t whoIs;
        bacnet::InstanceRange first, last;
    } cases[] = {
        {"one unlimited Who-Is", std::nullopt, 1, {0, 0}, {0, 0}},
        {"a narrow range whole", bacnet::InstanceRange{5, 104}, 1, {5, 104}, {5, 104}},
        {"chunks of 100", bacnet::InstanceRange{0, 1000}, 11, {0, 99}, {1000, 1000}},
        {"the whole range in 100 chunks", bacnet::InstanceRange{0, 4194303}, 100, {0, 41943},
         {4152456, 4194303}},
    };
    for (const auto& c : cases) {
        const auto plan = whoIsPlan(c.range);
        ASSERT_EQ(c.whoIs, plan.size()) << c.name;
        EXPECT_EQ(c.range.has_value(), plan.front().range.has_value()) << c.name;
        // The single unlimited Who-Is has no range, so there are no bounds to compare.
        if (!c.range) continue;
        EXPECT_EQ(c.first, *plan.front().range) << c.name;
        EXPECT_EQ(c.last, *plan.back().range) << c.name;
        // Each chunk starts right after the one before: no instance is skipped and none is asked
        // for twice.
        for (std::size_t i = 1; i < plan.size(); ++i)
            EXPECT_EQ(plan[i - 1].range->high + 1, plan[i].range->low) << c.name;
    }
    // Devices in a later chunk are heard, each once.
    BacnetSimulator low(simulatorOptions(120));
    BacnetSimulator high(simulatorOptions(950));
    auto options = askingFor({}, {low.endpoint(), high.endpoint()});
    // Ten chunks of 100: 120 falls in the second, 100..199, and 950 in the last, 900..999.
    options.range = bacnet::InstanceRange{0, 999};
    const auto devices = findDevices(options);
    ASSERT_EQ(2u, devices.size());
    EXPECT_EQ(120u, devices[0].iAm.deviceInstance);
    EXPECT_EQ(950u, devices[1].iAm.deviceInstance);
}

// One instance from two addresses is a defect of the site, said in the
// table and the JSON.
TEST(Discovery, ReportsADuplicateInstanceAsASiteDefect)
{
    BacnetSimulator first(simulatorOptions(77));
    BacnetSimulator second(simulatorOptions(77));
    const auto options = askingFor({}, {first.endpoint(), second.endpoint()});
    const auto devices = discover(options);
    // Both are kept because their addresses differ; the same instance from the same address is
    // listed once.
    ASSERT_EQ(2u, devices.size());
    const bool firstIsLower = first.port() < second.port();
    const std::string defect = "device instance 77 answered from 2 addresses: " +
                               (firstIsLower ? first : second).endpoint().text() + ", " +
                               (firstIsLower ? second : first).endpoint().text();
    EXPECT_EQ(std::vector<std::string>{defect}, duplicateInstances(devices));
    EXPECT_NE(std::string::npos, discoveryTable(devices, options).find("site defect: " + defect + "\n"));
    Json::Value json;
    std::string errors;
    std::istringstream in(discoveryJson(devices, options));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &json, &errors)) << errors;
    ASSERT_EQ(1u, json["defects"].size());
    EXPECT_EQ(defect, json["defects"][0].asString());
}

// Names sent in ISO 8859-1 or UCS-2 come out as the same UTF-8 text as
// names sent in UTF-8.
TEST(Discovery, ReadsNamesInEveryCharacterSetItDecodes)
{
    // Both special letters of the name exist in all three sets but with different bytes: ü is C3
    // BC in UTF-8, FC in ISO 8859-1 and 00 FC in UCS-2. A decoder that used the wrong set would
    // therefore give another text.
    for (const std::uint8_t set : {bacnet::character_set::kUtf8, bacnet::character_set::kIso8859_1,
                                   bacnet::character_set::kUcs2}) {
        auto simulatorSettings = simulatorOptions(3000000);
        simulatorSettings.device.name = u8"Fühler °C";
        simulatorSettings.device.nameCharacterSet = set;
        BacnetSimulator simulator(simulatorSettings);
        const auto devices = discover(askingFor({}, {simulator.endpoint()}));
        ASSERT_EQ(1u, devices.size());
        // The "-" tells a name that was not read from one that was read wrongly.
        EXPECT_EQ(u8"Fühler °C", devices[0].name.value_or("-")) << bacnet::characterSetName(set);
        // A plain ASCII name on a point, to show that the points' names are still read properly
        // whatever set the device's name uses.
        EXPECT_EQ("probe humidity", devices[0].points[2].name.value_or("-")) << bacnet::characterSetName(set);
    }
}

}  // namespace
