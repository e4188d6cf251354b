// Discovery over loopback against simulators: Who-Is by broadcast to
// 127.255.255.255 on one simulator's port (a broadcast reaches one port
// only, so a second simulator on another port is asked by unicast), the
// four points of each device, and what --discover prints of them: the
// table, JSON and CSV, with the device's own texts escaped.

#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/udp_socket.h"
#include "commissioning/discovery.h"
#include "commissioning/discovery_report.h"

using namespace ktohost;
using namespace std::chrono_literals;
using bacnet::BacnetSimulator;
using bacnet::Endpoint;

namespace {

constexpr std::uint32_t kLoopbackBroadcast = 0x7FFFFFFF;

// Builds a simulator whose answers are the same on each run. The instance tells two simulators
// apart, and absentPoints holds the object instances that the device is to report as unknown.
BacnetSimulator::Options simulatorOptions(std::uint32_t instance,
                                          std::set<std::uint32_t> absentPoints = {})
{
    BacnetSimulator::Options options;
    options.device.instance = instance;
    options.device.vendorId = 7;
    options.absentPoints = std::move(absentPoints);
    // Time stands still at 15 s, so points that vary with time have exact expected values however
    // long a test takes.
    options.clock = [] { return 15.0; };
    return options;
}

// The two timeouts are shared by these tests. The 500 ms is also visible in the output: the "no
// device answered" text and the JSON member timeout_ms are checked against it.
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
        // Looking at the last character kept, not the last one read, covers the start of the text,
        // a run of blanks and a line start in one test. For example "a  b \n  c" becomes "a b\nc".
        if (c == ' ' && (result.empty() || result.back() == ' ' || result.back() == '\n')) continue;
        // One pop_back is enough, because the line above never lets two blanks stand together in
        // the result.
        if (c == '\n' && !result.empty() && result.back() == ' ') result.pop_back();
        result += c;
    }
    return result;
}

// A loopback port that nothing answers on.
Endpoint silentPort()
{
    // Port 0 lets the system choose a free port. Its number is copied into the return value before
    // the socket is destroyed, and after that the port is closed again.
    bacnet::UdpSocket closed(Endpoint{0x7F000001, 0});
    return closed.local();
}

TEST(Discovery, FindsZeroOneAndTwoDevices)
{
    BacnetSimulator first(simulatorOptions(3000000));
    BacnetSimulator second(simulatorOptions(17));

    // Expected devices are in ascending order of instance, not in the order asked: 17 comes before
    // 3000000 although it is the one reached by unicast. In the last case one simulator gets the
    // Who-Is both ways, and its answers must merge into one entry.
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
        // Must be an ASSERT: the loop below indexes c.found by the devices' count, so differing
        // sizes would read past its end.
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
    // A bare socket plays the device here, because the test has to choose where the I-Am goes.
    bacnet::UdpSocket device(Endpoint{0x7F000001, 0});
    // Sending to a broadcast address is refused by the system unless the socket has asked for
    // permission.
    device.allowBroadcast();
    const Endpoint broadcast{kLoopbackBroadcast, silentPort().port};
    // The answer needs its own thread because findDevices blocks while it waits. The 2000 ms limit
    // on receive lets the thread end, and join return, even if no Who-Is arrives.
    std::thread answer([&] {
        const auto whoIs = device.receive(2000ms);
        if (whoIs && bacnet::decodeWhoIs(whoIs->bytes.data(), whoIs->bytes.size()))
            device.sendTo(bacnet::encodeIAm({99, 480, 3, 5}), broadcast);
    });
    // The device is asked by unicast on its own port. The broadcast entry is there so that the
    // search also listens on the port to which the I-Am will be broadcast.
    const auto devices = findDevices(askingFor({broadcast}, {device.local()}));
    // Join before any ASSERT: a failed one returns from the test, and destroying a thread that is
    // still joinable terminates the program. The thread also uses the device socket by reference.
    answer.join();
    ASSERT_EQ(1u, devices.size());
    EXPECT_EQ((bacnet::IAm{99, 480, 3, 5}), devices[0].iAm);
    // The address listed is the one the I-Am was sent from, not the broadcast address it was sent
    // to.
    EXPECT_EQ(device.local(), devices[0].address);
}

TEST(Discovery, ReportsEachPointPresentOrMissingInTheTable)
{
    BacnetSimulator complete(simulatorOptions(3000000));
    // 3000369 is the third of the points 3000367 to 3000370, hence index 2 in the checks below.
    BacnetSimulator lacking(simulatorOptions(3000001, {3000369}));

    const auto devices =
        discover(askingFor({broadcastTo(complete)}, {lacking.endpoint()}));
    ASSERT_EQ(2u, devices.size());
    EXPECT_TRUE(devices[0].hasAllPoints());
    EXPECT_FALSE(devices[1].hasAllPoints());
    // A missing point keeps its place in the list, so there are still four entries and the index
    // of a point is the same for each device.
    ASSERT_EQ(4u, devices[1].points.size());
    EXPECT_FALSE(devices[1].points[2].present);
    EXPECT_EQ("error: object/unknown-object", devices[1].points[2].problem);

    // The simulators at t = 15 s: 21.5, 10 + 0.5 t, 50 + 5 sin(2 pi t / 60), 100 - 0.25 t.
    const std::string a = complete.endpoint().text();
    const std::string b = lacking.endpoint().text();
    const auto options = askingFor({broadcastTo(complete)}, {lacking.endpoint()});
    // With t = 15 the ramp is 10 + 7.5 = 17.5, the humidity 50 + 5 sin(pi / 2) = 55 and the level
    // 100 - 3.75 = 96.25. The device's own columns are filled only on the line of its first point.
    // A missing point has its problem in the VALUE column and "-" for units and name.
    EXPECT_EQ("DEVICE DEVICE-NAME ADDRESS VENDOR MAX-APDU POINT STATE VALUE UNITS NAME\n"
              "3000000 \"ktosim\" " + a + " 7 1476 analog-input 3000367 present 21.5 degrees-celsius (62) \"probe temperature\"\n"
              "analog-input 3000368 present 17.5 percent (98) \"probe ramp\"\n"
              "analog-input 3000369 present 55 percent-relative-humidity (29) \"probe humidity\"\n"
              "analog-input 3000370 present 96.25 percent (98) \"probe level\"\n"
              "3000001 \"ktosim\" " + b + " 7 1476 analog-input 3000367 present 21.5 degrees-celsius (62) \"probe temperature\"\n"
              "analog-input 3000368 present 17.5 percent (98) \"probe ramp\"\n"
              "analog-input 3000369 missing error: object/unknown-object - -\n"
              "analog-input 3000370 present 96.25 percent (98) \"probe level\"\n"
              "2 devices found, 1 with all 4 points of the probe\n",
              withSingleBlanks(discoveryTable(devices, options)));
    // With an empty device list the table gives way to one sentence saying where the Who-Is went,
    // which is why discoveryTable takes the options too.
    const std::string at = std::to_string(complete.port());
    EXPECT_EQ("no device answered Who-Is within 500 ms (Who-Is broadcast to 127.255.255.255:" + at +
                  " on lo, unicast to " + b + " on lo, from 127.0.0.1 on lo)\n",
              discoveryTable({}, options));
}

// Cells of one CSV line, with RFC 4180 quoting.
std::vector<std::string> csvCells(const std::string& line)
{
    // Starts with one empty cell, since a line with n separating commas has n + 1 cells; an empty
    // line gives one empty cell.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // This test has to come before the one for a single quote, which would otherwise take the
        // pair as an end and a new start and lose the character. The line "a ""b"", c",d gives two
        // cells: a "b", c and then d.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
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
    // Only text closed by a line end becomes a line. When the search fails, start is just past the
    // last line end: "a\nb\n" gives two lines and leaves start at 4, the size of the text, as the
    // check below demands.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    EXPECT_EQ(text.size(), start) << "text after the last line end";
    return result;
}

// A device's object-name that would set the window title, clear the screen,
// and forge a table line and a CSV row: shown escaped in the table and the
// CSV, as it is in the JSON.
TEST(Discovery, TextsFromTheDeviceAreEscapedInTheTableAndTheCsvAndExactInJson)
{
    const std::string evil = "evil\x1b]0;owned\x07\x1b[2J\n3000001 \"x\" 10.0.0.9:47808 0 1476";
    auto simulator = simulatorOptions(3000000);
    simulator.device.name = evil;
    BacnetSimulator device(simulator);
    const auto options = askingFor({}, {device.endpoint()});
    const auto devices = discover(options);
    ASSERT_EQ(1u, devices.size());
    // The name arrives with its control characters intact, so the escaping seen below is the work
    // of the reports and not of the reading.
    ASSERT_EQ(evil, devices[0].name.value_or(""));
    // Inside the table's quotes, control characters become \xNN or \n and the name's own quotes
    // get a backslash, so the name cannot close its cell early.
    const std::string escaped = "\"evil\\x1b]0;owned\\x07\\x1b[2J\\n3000001 \\\"x\\\" 10.0.0.9:47808 0 1476\"";

    const std::string table = discoveryTable(devices, options);
    const auto tableLines = lines(table);
    // A header, one line for each of the four points, and the closing count. A line end let
    // through from the name would make a seventh.
    EXPECT_EQ(6u, tableLines.size()) << table;
    EXPECT_NE(std::string::npos, tableLines.at(1).find(escaped)) << table;
    // The cast matters where char is signed: bytes from 0x80 up would be negative and wrongly
    // count as below 0x20.
    for (const char c : table) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n');

    const std::string csv = discoveryCsv(devices);
    const auto csvLines = lines(csv);
    ASSERT_EQ(5u, csvLines.size()) << csv;
    for (const std::string& line : csvLines) {
        for (const char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
        // Twelve cells on every line, the header included, shows that no text has added or split a
        // column.
        EXPECT_EQ(12u, csvCells(line).size()) << line;
    }
    // Once csvCells has undone the quoting, the name's quotes are bare, unlike in the table, while
    // its control characters stay written out as escapes.
    EXPECT_EQ("evil\\x1b]0;owned\\x07\\x1b[2J\\n3000001 \"x\" 10.0.0.9:47808 0 1476",
              csvCells(csvLines.at(1)).at(1));

    Json::Value json;
    std::string errors;
    std::istringstream in(discoveryJson(devices, options));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &json, &errors)) << errors;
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
        // A tolerance instead of equality, since the humidity comes from a sine and the values
        // pass through text on the way.
        EXPECT_NEAR(points[i].value, point["value"].asDouble(), 1e-4);
        EXPECT_EQ(points[i].units, point["units"].asUInt());
        EXPECT_EQ(points[i].unitsName, point["units_name"].asString());
        EXPECT_EQ(points[i].name, point["name"].asString());
    }
    const Json::Value& missing = json["devices"][1]["points"][2];
    EXPECT_FALSE(json["devices"][1]["all_points"].asBool());
    EXPECT_EQ("missing", missing["state"].asString());
    EXPECT_EQ("error: object/unknown-object", missing["problem"].asString());
    // isNull is also true for a member that is not there, so for units and name this accepts
    // either form. The value, by contrast, must have no member at all.
    EXPECT_TRUE(missing["units"].isNull() && missing["name"].isNull() && !missing.isMember("value"));

    const auto csv = lines(discoveryCsv(devices));
    // A header and four rows for each of the two devices. Unlike the table, every row repeats its
    // device's columns, so it can be read alone.
    ASSERT_EQ(9u, csv.size());
    EXPECT_EQ("device,device_name,address,vendor_id,max_apdu,point,state,value,units,units_name,"
              "name,problem",
              csv[0]);
    EXPECT_EQ((std::vector<std::string>{"3000000", "ktosim", complete.endpoint().text(), "7", "1476",
                                        "3000367", "present", "21.5", "62", "degrees-celsius",
                                        "probe temperature", ""}),
              csvCells(csv[1]));
    // Rows 1 to 4 belong to the first device and 5 to 8 to the second, so its third point is row
    // 7. Its value, units and name are empty cells, and the problem fills the last column, which
    // is empty for a present point.
    EXPECT_EQ((std::vector<std::string>{"3000001", "ktosim", lacking.endpoint().text(), "7", "1476",
                                        "3000369", "missing", "", "", "", "",
                                        "error: object/unknown-object"}),
              csvCells(csv[7]));
}

}  // namespace
