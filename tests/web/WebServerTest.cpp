// The live page's server on loopback, fed with synthetic host events and a
// history file written by the runner's own HistoryStore.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <json/reader.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BoardEvents.h"
#include "support/TempWorkDir.h"
#include "history/history_store.h"
#include "live_page.h"
#include "page_client.h"
#include "page_process.h"

namespace {

using namespace std::chrono_literals;
using namespace webtest;

// A text that does not parse is reported as a failure together with the text, but the test goes on
// with whatever value the reader left, so later expectations may fail as well.
Json::Value Parse(const std::string& text)
{
    Json::Value json;
    std::string errors;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &json, &errors)) << text;
    return json;
}

// Lays a record out as the history keeps it: the id in bytes 0 to 3, four floats in bytes 4 to 19
// and the time in bytes 20 to 26. The floats count up from `first`, so Record(9, 10.0f) holds 10,
// 11, 12 and 13, which lets a test tell both the row and the position of a value.
std::vector<unsigned char> Record(unsigned int id, float first)
{
    std::vector<unsigned char> bytes(27, 0);
    std::memcpy(bytes.data(), &id, 4);
    for (int i = 0; i < 4; ++i) {
        const float value = first + static_cast<float>(i);
        std::memcpy(bytes.data() + 4 + 4 * i, &value, 4);
    }
    const unsigned char time[7] = {0xEA, 0x07, 12, 21, 10, 0, 0};  // 2026, as get_ttime stamps it
    std::memcpy(bytes.data() + 20, time, 7);
    return bytes;
}

// A loopback TCP connection to the page, as a raw client uses it.
int Connect(unsigned int port)
{
    // The caller owns the descriptor and closes it. A connection that fails is reported, but the
    // descriptor is returned all the same.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(0, ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address));
    return socket;
}

// The server may already have closed the connection, which several tests provoke. MSG_NOSIGNAL
// turns the SIGPIPE that would end the test process into a plain error, and the result is ignored
// because the tests judge by what they read back.
void Send(int socket, const std::string& text)
{
    ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
}

// Whether the server ends the connection within `timeout`, whatever it sends
// before.
bool EndedWithin(int socket, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The remaining time is worked out afresh in each round, so a server that keeps sending
        // cannot stretch the wait past the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd watched{socket, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        // Zero is an orderly close and a negative result a reset connection; both count as ended.
        // Bytes that arrive are thrown away, so what is left of an earlier answer does not hide
        // the close behind it.
        if (::recv(socket, buffer, sizeof buffer, 0) <= 0) return true;
    }
}

// One answer: its head and as many bytes as its Content-Length says, or
// what came before the connection closed or `timeout` passed.
std::string ReadAnswer(int socket, std::chrono::milliseconds timeout)
{
    std::string text;
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // An answer may arrive in pieces that split the head anywhere, so the whole text is
        // searched again after each read.
        const std::size_t headEnd = text.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            const std::size_t length = text.find("Content-Length: ");
            // 16 is the length of "Content-Length: ". With the head's end found at 100 and a
            // length of 20, the answer is whole at 124 bytes, the blank line's four included.
            // Without that header `length` is npos, the test fails and reading goes on until the
            // close or the timeout.
            if (length < headEnd && text.size() >= headEnd + 4 + std::stoul(text.substr(length + 16))) return text;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd watched{socket, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) return text;
        char buffer[4096];
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// The port belongs in the Host value because it is not HTTP's default one. The line brings its own
// line end, so callers append further header lines or the blank line directly.
std::string HostLine(unsigned int port)
{
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// A thousand devices with thirty rounds each: /api/devices answers with
// about 2 MB.
void FillBoard(ktohost::web::LivePage& page)
{
    // The rounds are the outer loop, so each device gets its thirty events in rising order of
    // value, 0.125 apart: device 7 goes from 7.0 to 10.625.
    for (int round = 0; round < 30; ++round)
        for (unsigned int id = 1; id <= 1000; ++id) page.onEvent(Sent(id, static_cast<float>(id) + 0.125f * round));
}

// Gives each test a temporary directory, an open history store and a running page that reads the
// same history file. The store stays open beside the page, so tests save through store_, flush,
// and then ask the page.
class WebServerTest : public ::testing::Test {
protected:
    // The chart file is written before the page starts because the configuration names its path,
    // and the store is opened first so that the history file's owner is there before its reader.
    void SetUp() override
    {
        history_ = dir_.path() + "/history.db";
        dir_.write("chart.min.js", "window.Chart = 1;");
        store_ = std::make_unique<ktohost::HistoryStore>(history_);
        startPage({});
    }

    // Tests that need limits of their own call this a second time. The running page is stopped
    // first, and its object is destroyed only when the new one is assigned to page_. The port has
    // to be read again afterwards, while the store and its file carry on unchanged.
    void startPage(const ktohost::web::HttpLimits& limits)
    {
        if (page_) page_->stop();
        ktohost::web::WebServerConfig config;
        config.historyPath = history_;
        Json::Value settings;
        // The quotes and the markup stand in a key as well as in a value, so both have to survive
        // the way into JSON and back.
        settings["thresholdSetting"]["<script>\"x\""]["SignalName"] = "a \"quoted\" <b>name</b>";
        Json::Value other;
        other["appSetting"]["b_mode"] = 3;
        // Devices 5 and 7 share one settings file and 6 has another. Device 5 is added first,
        // which makes its settings the answer to a request without a data id.
        config.settings.add(5, "settings.json", settings);
        config.settings.add(6, "other.json", other);
        config.settings.add(7, "settings.json", settings);
        config.chartLibrary = dir_.path() + "/chart.min.js";
        config.limits = limits;
        page_ = std::make_unique<ktohost::web::LivePage>(config);
        page_->start();
    }

    // Asks page_ for its port on each call, so it still reaches the right server after startPage
    // has replaced the page. The result is empty when no answer came, which callers check before
    // they use it.
    std::optional<ktohost::web::PageAnswer> Get(const std::string& path, const ktohost::web::PageHeaders& headers = {})
    {
        return ktohost::web::pageGet(page_->port(), path, headers);
    }

    // Sends any method with a body. The content type is plain text, since the tests look at how
    // the method and the body's size are judged, not at the content.
    std::optional<ktohost::web::PageAnswer> Ask(const std::string& method, const std::string& path,
                                                const std::string& body = {})
    {
        return ktohost::web::pageRequest(page_->port(), method, path, {{"Content-Type", "text/plain"}}, body);
    }

    // Members are destroyed in reverse order: the page goes first, then the store, and the
    // directory last, when nothing holds a file in it open any more.
    testsupport::TempWorkDir dir_;
    std::string history_;
    std::unique_ptr<ktohost::HistoryStore> store_;
    std::unique_ptr<ktohost::web::LivePage> page_;
};

// Walks through the plain answers in turn: the page and its files with their headers, the devices
// after two events, then the settings for each kind of data id.
TEST_F(WebServerTest, ServesThePageItsFilesAndTheDevices)
{
    const auto page = Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("<script src=\"/page.js\">"), std::string::npos);
    EXPECT_NE(page->header("Content-Security-Policy").find("default-src 'self'"),
              std::string::npos);
    EXPECT_EQ(page->header("X-Content-Type-Options"), "nosniff");
    // Without this header a browser does not let a script from another origin read the answer.
    EXPECT_FALSE(page->hasHeader("Access-Control-Allow-Origin"));
    const auto chart = Get("/chart.min.js");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->status, 200);
    EXPECT_EQ(chart->header("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(chart->body, "window.Chart = 1;");
    for (const char* file : {"/page.js", "/page.css"}) {
        const auto asset = Get(file);
        ASSERT_TRUE(asset) << file;
        EXPECT_EQ(asset->status, 200) << file;
        EXPECT_FALSE(asset->body.empty()) << file;
    }

    page_->onEvent(Sent(5, 1.5f, 1000.0));
    page_->onEvent(Failed(6, "timeout"));
    const auto devices = Get("/api/devices");
    ASSERT_TRUE(devices);
    EXPECT_EQ(devices->status, 200);
    EXPECT_EQ(devices->header("Content-Type"), "application/json");
    const auto json = Parse(devices->body);
    ASSERT_EQ(json["devices"].size(), 2u);
    // The devices are expected in order of data id, 5 before 6, and the failed exchange alone is
    // enough to put device 6 on the list.
    EXPECT_EQ(json["devices"][0]["data_id"].asUInt(), 5u);
    EXPECT_EQ(json["devices"][0]["values"][0].asFloat(), 1.5f);
    EXPECT_EQ(json["devices"][1]["state"].asString(), "failing");
    // 1.7e9 Unix seconds lie in late 2023, so this has to be a wall-clock time and not the 1000.0
    // that the event for device 5 carries.
    EXPECT_GT(json["time"].asDouble(), 1.7e9);

    // Each device's own settings; the first device's without a data id.
    for (const char* query : {"", "?data_id=5", "?data_id=7"}) {
        const auto settings = Parse(Get(std::string("/api/settings") + query)->body);
        EXPECT_EQ(settings["file"].asString(), "settings.json") << query;
        EXPECT_EQ(settings["settings"]["thresholdSetting"]["<script>\"x\""]["SignalName"].asString(),
                  "a \"quoted\" <b>name</b>") << query;
    }
    const auto other = Parse(Get("/api/settings?data_id=6")->body);
    EXPECT_EQ(other["data_id"].asUInt(), 6u);
    EXPECT_EQ(other["file"].asString(), "other.json");
    EXPECT_EQ(other["settings"]["appSetting"]["b_mode"].asInt(), 3);
    const auto unknown = Get("/api/settings?data_id=8");
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(Parse(unknown->body)["error"].asString(), "the run has no device with data id 8");
}

// The values come from the stored record bit for bit: a NaN (which the
// REAL columns hold as NULL) or an infinity is null wherever it stands,
// and the record's other values keep theirs.
TEST_F(WebServerTest, HistoryWritesANonFiniteReadingAsNullAndKeepsTheOthers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::optional<double> null;
    // An empty optional stands for a JSON null, so each row of the table pairs the four stored
    // floats with the four values expected in the answer.
    struct Case {
        std::array<float, 4> values;
        std::array<std::optional<double>, 4> json;
    };
    // The expected numbers are doubles, compared exactly. 45.66987f widened to a double is not
    // 45.66987, so the fifth row passes only if the server writes the float's own short decimal
    // form and not the digits of the widened value.
    const Case cases[] = {
        {{nan, 2.5f, 3.5f, 4.5f}, {null, 2.5, 3.5, 4.5}},
        {{1.5f, nan, 3.5f, 4.5f}, {1.5, null, 3.5, 4.5}},
        {{1.5f, 2.5f, nan, 4.5f}, {1.5, 2.5, null, 4.5}},
        {{1.5f, 2.5f, 3.5f, nan}, {1.5, 2.5, 3.5, null}},
        {{inf, -inf, 45.66987f, -1e-30f}, {null, null, 45.66987, -1e-30}},
    };
    // A fatal assertion inside the callback ends the callback alone; the test itself goes on to
    // read the rows.
    const auto saved = [](const ktohost::SaveResult& result) { ASSERT_TRUE(result.saved()) << result.failure; };
    for (const auto& c : cases) {
        auto record = Record(9, 0.0f);
        // Overwrites bytes 4 to 19, the four readings, and leaves the id and the time as Record
        // laid them out.
        std::memcpy(record.data() + 4, c.values.data(), 16);
        store_->save(9, record, saved);
    }
    // The saves have to be in the file before the page reads it, since the page opens the file on
    // its own and does not ask the store.
    store_->flush();
    const auto body = Get("/api/history?data_id=9")->body;
    const auto rows = Parse(body)["rows"];
    ASSERT_EQ(rows.size(), std::size(cases)) << body;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& values = rows[static_cast<Json::ArrayIndex>(i)]["values"];
        ASSERT_EQ(values.size(), 4u) << i;
        for (Json::ArrayIndex j = 0; j < 4; ++j) {
            const auto& expected = cases[i].json[j];
            // Checked both ways: a null where a number belongs fails just as a number where a null
            // belongs does.
            EXPECT_EQ(values[j].isNull(), !expected) << i << ", " << j;
            if (expected) {
                EXPECT_EQ(values[j].asDouble(), *expected) << i << ", " << j;
            }
        }
    }
    // JsonCpp's writer puts 1e+9999 for an infinity unless special floats are switched on. Finding
    // it would mean that an infinity reached the writer without being turned into null.
    EXPECT_EQ(body.find("1e+9999"), std::string::npos) << body;
}

TEST_F(WebServerTest, HistoryComesFromTheFileNewestRowsOldestFirst)
{
    const auto saved = [](const ktohost::SaveResult& result) { ASSERT_TRUE(result.saved()) << result.failure; };
    // Five records for device 9 that start at 0, 10, 20, 30 and 40. They are followed by one of
    // three bytes, too short to hold readings, and by one for device 8 that must not turn up in
    // device 9's rows.
    for (int i = 0; i < 5; ++i) store_->save(9, Record(9, static_cast<float>(i * 10)), saved);
    store_->save(9, {1, 2, 3}, saved);
    store_->save(8, Record(8, 99.0f), saved);
    store_->flush();

    const auto all = Parse(Get("/api/history?data_id=9")->body);
    EXPECT_EQ(all["data_id"].asUInt(), 9u);
    ASSERT_EQ(all["rows"].size(), 6u);
    // The oldest row starts at 0, so its second value is 1.
    EXPECT_EQ(all["rows"][0]["values"][1].asDouble(), 1.0);
    EXPECT_EQ(all["rows"][0]["collected_at"].asString(), "2026-12-21 10:00:00");
    // The three-byte record is still a row, the sixth, but has null in place of its values.
    EXPECT_TRUE(all["rows"][5]["values"].isNull());
    const double savedAt = all["rows"][0]["time"].asDouble();
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(savedAt, now, 60.0);

    const auto newest = Parse(Get("/api/history?data_id=9&limit=2")->body);
    ASSERT_EQ(newest["rows"].size(), 2u);
    // The limit picks the two newest rows, the one that starts at 40 and the three-byte one, and
    // the answer then lists them oldest first. So 40 comes at index 0, not 1.
    EXPECT_EQ(newest["rows"][0]["values"][0].asDouble(), 40.0);
    EXPECT_LT(newest["rows"][0]["row"].asInt64(), newest["rows"][1]["row"].asInt64());

    // An hour on either side of now keeps clear of the moment of saving: a start in the future
    // leaves no row, one in the past keeps all six. A device without records gets an empty list,
    // not an error.
    EXPECT_EQ(Parse(Get("/api/history?data_id=9&since=" + std::to_string(now + 3600))->body)["rows"].size(), 0u);
    EXPECT_EQ(Parse(Get("/api/history?data_id=9&since=" + std::to_string(now - 3600))->body)["rows"].size(), 6u);
    EXPECT_EQ(Parse(Get("/api/history?data_id=1")->body)["rows"].size(), 0u);
}

TEST_F(WebServerTest, BadQueryValuesGet400WithTheirReason)
{
    // `message` need only be a part of the error text, so most cases leave out the "got" ending
    // that the second one spells out.
    struct Case {
        const char* path;
        const char* message;
    };
    // The numbers stand just outside their ranges: 4294967296 is one more than 32 bits hold, and 0
    // and 10001 enclose the limit's 1 to 10000. 1e999 is well formed but too large for a double,
    // so it must not pass as infinity.
    const Case cases[] = {
        {"/api/history", "data_id is missing"},
        {"/api/history?data_id=abc", "data_id needs an integer in 0..4294967295, got \"abc\""},
        {"/api/history?data_id=-1", "data_id needs an integer"},
        {"/api/history?data_id=4294967296", "data_id needs an integer"},
        {"/api/history?data_id=1&limit=0", "limit needs an integer in 1..10000"},
        {"/api/history?data_id=1&limit=10001", "limit needs an integer in 1..10000"},
        {"/api/history?data_id=1&since=yesterday", "since needs a number"},
        {"/api/history?data_id=1&since=1e999", "since needs a number"},
        {"/api/history?data_id=1&data_id=2", "data_id is given more than once"},
        {"/api/history?data_id=1&order=desc", "unknown query parameter \"order\""},
        {"/api/devices?all=1", "unknown query parameter \"all\""},
        {"/api/events?kinds=record-sent,bogus", "kinds needs event names"},
        {"/metrics?format=json", "unknown query parameter \"format\""},
    };
    for (const auto& c : cases) {
        const auto response = Get(c.path);
        ASSERT_TRUE(response) << c.path;
        EXPECT_EQ(response->status, 400) << c.path;
        EXPECT_NE(Parse(response->body)["error"].asString().find(c.message), std::string::npos)
            << c.path << ": " << response->body;
    }
}

TEST_F(WebServerTest, RefusesAnythingElseOtherOriginsAndOtherHostNames)
{
    // Near misses of real paths: "/pageXjs" would match if the dot of "/page.js" were taken as a
    // pattern's wildcard, and "/metrics/" differs from a known path by its last slash alone.
    for (const char* path : {"/index.html", "/pageXjs", "/api", "/api/devices/1", "/../etc/passwd", "/metrics/"}) {
        const auto response = Get(path);
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->status, 404) << path;
    }
    for (const auto& response : {Ask("POST", "/api/devices", "{}"), Ask("PUT", "/", "x"), Ask("DELETE", "/api/history"),
                                 Ask("OPTIONS", "/api/events")}) {
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 405);
        EXPECT_EQ(response->header("Allow"), "GET, HEAD");
    }
    // 4096 bytes are over the body limit of 1024, and that is judged before the method: this POST
    // gets 413, while the two-byte one above gets 405.
    const auto large = Ask("POST", "/api/devices", std::string(4096, 'x'));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    // None of the refused requests may have left a device behind.
    EXPECT_TRUE(Parse(Get("/api/devices")->body)["devices"].empty());

    const std::string own = "127.0.0.1:" + std::to_string(page_->port());
    struct Case {
        ktohost::web::PageHeaders headers;
        int status;
    };
    // Each case adds or replaces one header, so that header alone decides the status. Browsers
    // send "Origin: null" for a page whose origin they will not name, such as a sandboxed frame,
    // so it has to count as foreign.
    const Case cases[] = {
        {{{"Origin", "http://" + own}}, 200},
        {{{"Host", "localhost:" + std::to_string(page_->port())}}, 200},
        {{{"Sec-Fetch-Site", "same-origin"}}, 200},
        {{{"Origin", "http://evil.example"}}, 403},
        {{{"Origin", "null"}}, 403},
        {{{"Sec-Fetch-Site", "cross-site"}}, 403},
        {{{"Host", "evil.example:" + std::to_string(page_->port())}}, 403},
    };
    for (const auto& c : cases) {
        const auto response = Get("/api/devices", c.headers);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status) << c.headers.begin()->first << ": " << c.headers.begin()->second;
        // Holds for the accepted requests as well: an answer with status 200 does not open the
        // data to other origins either.
        EXPECT_FALSE(response->hasHeader("Access-Control-Allow-Origin"));
    }
}

// Reads an event stream over a plain socket on a thread of its own, until
// the server ends it or the reader is destroyed.
class StreamReader {
public:
    // The request is sent before the thread starts, so the thread has nothing to do but receive.
    // It starts in the constructor's body, when the mutex, the text and the flag it uses all
    // exist.
    StreamReader(unsigned int port, const std::string& path) : socket_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        EXPECT_EQ(0, ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address));
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\n\r\n";
        EXPECT_EQ(static_cast<ssize_t>(request.size()), ::send(socket_, request.data(), request.size(), 0));
        thread_ = std::thread([this] {
            char buffer[4096];
            ssize_t got;
            while ((got = ::recv(socket_, buffer, sizeof buffer, 0)) > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                text_.append(buffer, static_cast<std::size_t>(got));
            }
            // Set after the last append, so whoever sees ended() return true finds the complete
            // text. It is also set when the destructor shuts the socket down, not just when the
            // server ends the stream.
            ended_ = true;
        });
    }
    // The shutdown wakes the thread from recv, and the join waits for it to leave. The descriptor
    // is closed last, because a number freed earlier could be given to a new socket while the
    // thread still reads from it.
    ~StreamReader()
    {
        ::shutdown(socket_, SHUT_RDWR);
        thread_.join();
        ::close(socket_);
    }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Searches everything received so far, so a part that arrived before the call counts too. It
    // looks again every 10 ms and gives up at the timeout, even if the stream has ended earlier.
    bool waitFor(const std::string& part, std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (text().find(part) != std::string::npos) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Returns a copy made under the lock, since the thread may be appending at the same time.
    std::string text()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    bool ended() const { return ended_; }

private:
    // Constant for the reader's whole life, so both threads use it without the lock. mutex_ guards
    // text_ alone, and ended_ is atomic because ended() reads it without locking.
    const int socket_;
    std::mutex mutex_;
    std::string text_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

TEST_F(WebServerTest, EventStreamCarriesTheChosenKindsAndEndsWithTheServer)
{
    StreamReader all(page_->port(), "/api/events");
    StreamReader failures(page_->port(), "/api/events?kinds=exchange-failed,device-stopped");
    // The first bytes of a stream prove that the server has opened it. Events published earlier
    // could be missed: record-sent is not among the recent events that a new stream is given.
    ASSERT_TRUE(all.waitFor("retry: 2000\n\n", 5s));
    ASSERT_TRUE(failures.waitFor("retry: 2000\n\n", 5s));

    page_->onEvent(Sent(2, 1.0f, 50.0));
    page_->onEvent(Failed(2, "timeout"));
    ASSERT_TRUE(all.waitFor("\"event\":\"exchange-failed\"", 5s)) << all.text();
    ASSERT_TRUE(failures.waitFor("\"reason\":\"timeout\"", 5s)) << failures.text();
    EXPECT_NE(all.text().find("data: {\"collected_at\":\"2026-12-21 10:00:00\",\"data_id\":2,"
                              "\"event\":\"record-sent\",\"time\":50.0,\"values\":[1.0,2.0,3.0,4.0]}\n\n"),
              std::string::npos)
        << all.text();
    // The failure was published after the record and has already arrived here, so a record-sent
    // event would have come before it. Its absence is therefore certain, without waiting any
    // longer.
    EXPECT_EQ(failures.text().find("record-sent"), std::string::npos);

    {
        std::vector<std::unique_ptr<StreamReader>> more;
        // Starts at 2 because `all` and `failures` already hold two of the places, so the loop
        // fills the feed exactly.
        for (std::size_t i = 2; i < ktohost::web::EventFeed::kMaxStreams; ++i)
            more.push_back(std::make_unique<StreamReader>(page_->port(), "/api/events"));
        // A connected socket does not yet hold a place in the feed. Waiting for each stream's
        // first bytes makes sure that the feed is full before one more is asked for.
        for (auto& reader : more) ASSERT_TRUE(reader->waitFor("retry", 5s));
        const auto refused = Get("/api/events");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503);
    }

    const auto stopAt = std::chrono::steady_clock::now();
    // Two streams are still open here and would never end by themselves, so the stop has to end
    // them and may not wait for their clients.
    page_->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 3s);
    // Gives the reader's thread up to 300 times 10 ms, 3 s in all, to notice the close.
    for (int i = 0; i < 300 && !all.ended(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(all.ended());
}

// A request that breaks a limit gets its status, with the server's reason
// where the server decides and the HTTP library's own text where the library
// does (a length that is no number, a missing Host, an unknown version). One
// that does not come whole gets no answer: its connection is closed once
// nothing has moved on it for the idle timeout, and so is one that sends only
// the empty lines a client may send before a request line.
TEST_F(WebServerTest, RequestsBeyondTheLimitsGetTheirStatus)
{
    ktohost::web::HttpLimits limits;
    // The cases that get no answer last until this timeout, so a short one keeps the test quick
    // and leaves a clear gap to the 3 s checked below.
    limits.idleTimeout = 1s;
    startPage(limits);
    const std::string host = HostLine(page_->port());
    std::string hundredHeaders;
    // Together with the Host line these 99 make exactly 100 header lines, the most that is
    // accepted. The next case adds one more.
    for (int i = 0; i < 99; ++i) hundredHeaders += "X-" + std::to_string(i) + ": 1\r\n";
    struct Case {
        const char* name;
        std::string request;
        const char* status;  // the answer's first line; empty: none, the connection closed
        const char* reason;  // in its error text, when the server gives one
    };
    // The sizes exceed their limits because of what surrounds them: 16384 letters fill the head's
    // limit before the request line and Host are counted. Several cases send a head without its
    // body. The 2048-byte POST and the one of 10 bytes are refused from the head alone, whereas
    // the GET, which is allowed, is waited for until the idle timeout.
    const Case cases[] = {
        {"100 header lines", "GET /api/devices HTTP/1.1\r\n" + host + hundredHeaders + "\r\n", "HTTP/1.1 200 OK",
         nullptr},
        {"101 header lines", "GET /api/devices HTTP/1.1\r\n" + host + hundredHeaders + "X: 1\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large", "more than 100 header lines"},
        {"a 16 KiB header", "GET / HTTP/1.1\r\n" + host + "X: " + std::string(16384, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large", "the request head is larger than 16384 bytes"},
        {"a head beyond the connection's memory", "GET / HTTP/1.1\r\n" + host + "X: " + std::string(65536, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large", nullptr},
        {"an 8 KiB target", "GET /" + std::string(8192, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
         "HTTP/1.1 414 URI Too Long", "the request line is longer than 8192 bytes"},
        {"a target beyond the connection's memory", "GET /" + std::string(65536, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
         "HTTP/1.1 414 URI Too Long", nullptr},
        {"a 2 KiB body", "POST / HTTP/1.1\r\n" + host + "Content-Length: 2048\r\n\r\n", "HTTP/1.1 413 Content Too Large",
         "a request body is at most 1024 bytes"},
        {"a length that is no number", "POST / HTTP/1.1\r\n" + host + "Content-Length: 1x\r\n\r\n1x",
         "HTTP/1.1 400 Bad Request", nullptr},
        {"two lengths", "POST / HTTP/1.1\r\n" + host + "Content-Length: 1\r\nContent-Length: 1\r\n\r\n1",
         "HTTP/1.1 400 Bad Request", "Content-Length is given more than once"},
        {"a chunked body", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "HTTP/1.1 411 Length Required", "a request body needs a Content-Length"},
        {"a POST whose body never comes", "POST / HTTP/1.1\r\n" + host + "Content-Length: 10\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed", "read-only: only GET and HEAD"},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", nullptr},
        {"HTTP/2.0", "GET / HTTP/2.0\r\n" + host + "\r\n", "HTTP/1.1 505 HTTP Version Not Supported", nullptr},
        {"no request line", "\r\n\r\n", "", nullptr},
        {"a head that never ends", "GET / HTTP/1.1\r\n" + host, "", nullptr},
        {"a GET whose body never comes", "GET / HTTP/1.1\r\n" + host + "Content-Length: 10\r\n\r\n", "", nullptr},
    };
    for (const auto& c : cases) {
        // Each case has a connection of its own, since many of them end with the server closing
        // it.
        const int socket = Connect(page_->port());
        Send(socket, c.request);
        const auto sent = std::chrono::steady_clock::now();
        const std::string answer = ReadAnswer(socket, 5s);
        const auto took = std::chrono::steady_clock::now() - sent;
        ::close(socket);
        // With no answer at all, find gives npos and the first line is an empty string, which is
        // just what those cases expect.
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status) << c.name << ": " << answer.substr(0, 200);
        if (c.reason) {
            EXPECT_EQ(Parse(answer.substr(answer.find("\r\n\r\n") + 4))["error"].asString(), c.reason) << c.name;
        }
        // ReadAnswer returns when the connection closes, else after 5 s.
        if (*c.status == '\0') {
            // The idle timeout is 1 s and ReadAnswer gives up after 5 s, so a time under 3 s shows
            // that the server closed the connection.
            EXPECT_LT(took, 3s) << c.name << ": the connection was not closed at the idle timeout";
        }
    }
}

// A browser's idle keep-alive connection, slow clients that send a byte at a
// time, connections that send nothing and a client that never reads its
// answer: a new request is answered, and the stop ends them all at once.
TEST_F(WebServerTest, SlowAndIdleClientsHoldNeitherThePageNorTheStop)
{
    // The answer has to be far larger than the socket buffers. A small one would fit into them
    // whole, and the client that does not read would hold nothing up.
    FillBoard(*page_);
    const unsigned int port = page_->port();
    std::vector<int> sockets;
    const int keptAlive = Connect(port);
    Send(keptAlive, "GET /page.css HTTP/1.1\r\n" + HostLine(port) + "\r\n");
    char buffer[256];
    // Reading the start of the answer shows that the request was served; after that the connection
    // stays open without a further request.
    ASSERT_GT(::recv(keptAlive, buffer, sizeof buffer, 0), 0);
    sockets.push_back(keptAlive);
    const int notReading = Connect(port);
    // The small receive buffer is set before the request is sent, so that the answer runs into it
    // and most of its 2 MB stay with the server.
    const int small = 4096;
    ::setsockopt(notReading, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    Send(notReading, "GET /api/devices HTTP/1.1\r\n" + HostLine(port) + "\r\n");
    sockets.push_back(notReading);
    std::vector<int> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(Connect(port));
        // The head stops in the middle of a header value, and the thread below lengthens that
        // value by one letter every 100 ms. The request thus never completes, yet never falls
        // idle.
        Send(slow.back(), "GET /api/devices HTTP/1.1\r\n" + HostLine(port) + "X-Slow: ");
    }
    sockets.insert(sockets.end(), slow.begin(), slow.end());
    for (int i = 0; i < 300; ++i) sockets.push_back(Connect(port));
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        while (dripping) {
            for (const int socket : slow) Send(socket, "a");
            std::this_thread::sleep_for(100ms);
        }
    });
    // Time for the server to take these connections up before the new request arrives.
    std::this_thread::sleep_for(300ms);

    const auto answer = Get("/api/devices");
    // Not an ASSERT: leaving the test here would destroy a thread that has not been joined, which
    // ends the whole process.
    EXPECT_TRUE(answer);
    if (answer) {
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(Parse(answer->body)["devices"].size(), 1000u);
    }

    const auto stopAt = std::chrono::steady_clock::now();
    page_->stop();
    const auto stopTook = std::chrono::steady_clock::now() - stopAt;
    EXPECT_LT(stopTook, 2s);
    RecordProperty("stop_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(stopTook).count()));
    // One connection of each kind: kept alive, slow and silent. The client that never reads is
    // left out, as it may still have a large part of its answer to read before the close.
    for (const int socket : {keptAlive, slow.front(), sockets.back()}) EXPECT_TRUE(EndedWithin(socket, 2s));
    // The thread is joined before the sockets are closed. It would otherwise go on sending to
    // descriptor numbers that may by then belong to something else.
    dripping = false;
    dripper.join();
    for (const int socket : sockets) ::close(socket);
}

// Connections beyond the limit wait in the listening queue, not closed: the
// next one is answered once the idle ones have timed out.
TEST_F(WebServerTest, ConnectionsBeyondTheLimitWaitForAnIdleOneToTimeOut)
{
    ktohost::web::HttpLimits limits;
    // The four idle connections below fill this limit completely, and the single thread keeps the
    // count from being spread over several.
    limits.maxConnections = 4;
    limits.threads = 1;
    limits.idleTimeout = 1s;
    startPage(limits);
    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) idle.push_back(Connect(page_->port()));
    // Lets the server accept the four first, so that the request finds the limit reached.
    std::this_thread::sleep_for(200ms);
    const auto asked = std::chrono::steady_clock::now();
    const auto answer = Get("/api/devices");
    const auto took = std::chrono::steady_clock::now() - asked;
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The idle connections time out 1 s after they opened, of which 200 ms have passed, so the
    // answer is due after about 800 ms. The bounds of 500 ms and 3 s leave room on both sides.
    EXPECT_GT(took, 500ms) << "answered while the limit was reached";
    EXPECT_LT(took, 3s);
    for (const int socket : idle) {
        // They opened together, so once one has timed out the others are due as well, and a short
        // wait is enough.
        EXPECT_TRUE(EndedWithin(socket, 100ms)) << "an idle connection stayed open";
        ::close(socket);
    }
}

// The page in a process of its own, so that its memory can be read alone.
// It stops when it gets SIGTERM.
class PageProcess {
public:
    // The child runs the page and reports its port through the pipe; the parent waits in read
    // until the port arrives, so the page can be reached as soon as the constructor is done.
    PageProcess()
    {
        int ports[2];
        EXPECT_EQ(0, ::pipe(ports));
        pid_ = ::fork();
        if (pid_ == 0) {
            ktohost::web::WebServerConfig config;
            // The test that uses this process asks for the devices alone, so no history file is
            // needed.
            config.historyPath = "/nonexistent/history.db";
            ktohost::web::LivePage page(config);
            ktohost::web::servePageUntilSigterm(page, ports[1]);
        }
        ::close(ports[1]);
        // The parent's own copy of the write end is closed by now. If the child dies before it
        // writes, read therefore returns 0 and the expectation fails, where an open copy would
        // leave it waiting forever.
        EXPECT_EQ(static_cast<ssize_t>(sizeof port_), ::read(ports[0], &port_, sizeof port_));
        ::close(ports[0]);
    }
    // stop() sets pid_ to -1, so a process that a test has already stopped is not stopped again.
    // The check matters: kill with -1 signals every process the user may signal.
    ~PageProcess()
    {
        if (pid_ > 0) stop();
    }
    // Two copies would signal and wait for the same process.
    PageProcess(const PageProcess&) = delete;
    PageProcess& operator=(const PageProcess&) = delete;

    unsigned int port() const { return port_; }

    // A reading that fails is recorded as a test failure and returned as 0, because a fatal
    // assertion cannot leave a function that returns a value.
    std::size_t residentKiB() const
    {
        const long kib = ktohost::web::residentKiB(pid_);
        if (kib < 0) ADD_FAILURE() << "no VmRSS for " << pid_;
        return kib < 0 ? 0 : static_cast<std::size_t>(kib);
    }

    // SIGTERM, then how long the process took to exit (killed after 10 s).
    std::chrono::milliseconds stop()
    {
        const auto at = std::chrono::steady_clock::now();
        ::kill(pid_, SIGTERM);
        int status = 0;
        // With WNOHANG waitpid returns 0 while the process still runs. Asking every millisecond
        // keeps the measured time close to the real one, and the wait also reaps the process.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - at > 10s) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        // Once reaped, the number may be given to another process, so it must not be used again.
        pid_ = -1;
        // Asks for a normal exit with code 0; a process ended by a signal, the SIGKILL above
        // included, fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - at);
    }

private:
    pid_t pid_ = -1;
    unsigned int port_ = 0;
};

TEST(WebServerProcess, HeaderFloodsLeaveItsMemoryAsItWas)
{
    PageProcess page;
    const std::size_t before = page.residentKiB();
    std::string lines;
    // One block is 148890 bytes, so the 200 rounds of a client come to nearly 30 MB and the four
    // clients to about 119 MB. Keeping even a good part of that would show clearly against the 16
    // MiB allowed below.
    for (int i = 0; i < 10000; ++i) lines += "X-Flood: " + std::to_string(i) + "\r\n";
    std::vector<std::thread> clients;
    std::atomic<int> refused{0};
    for (int client = 0; client < 4; ++client) {
        clients.emplace_back([&] {
            const int socket = Connect(page.port());
            // There is no blank line at the end, so all that follows still belongs to the head of
            // this request.
            Send(socket, "GET /api/devices HTTP/1.1\r\n" + HostLine(page.port()));
            // Two million header lines, or until the server closes.
            for (int round = 0; round < 200; ++round)
                if (::send(socket, lines.data(), lines.size(), MSG_NOSIGNAL) < 0) break;
            if (ReadAnswer(socket, 5s).rfind("HTTP/1.1 431 ", 0) == 0) ++refused;
            ::close(socket);
        });
    }
    for (auto& client : clients) client.join();
    const std::size_t after = page.residentKiB();
    EXPECT_LT(after, before + 16 * 1024) << before << " KiB before, " << after << " KiB after";
    RecordProperty("rss_before_kib", static_cast<int>(before));
    RecordProperty("rss_after_kib", static_cast<int>(after));
    // One answer seen is enough. A server that closes while unread input is waiting can cause a
    // reset, and the client may then lose an answer that was already sent.
    EXPECT_GT(refused, 0);

    const auto answer = ktohost::web::pageGet(page.port(), "/api/devices");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // Stopped here to measure the time after the flood; the destructor then finds nothing left to
    // stop.
    EXPECT_LT(page.stop(), 2s);
}

}  // namespace
