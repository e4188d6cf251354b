// The live page's server on loopback, fed with synthetic host events and a
// history file written by the runner's own HistoryStore.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <json/reader.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BoardEvents.h"
#include "support/TempWorkDir.h"
#include "history/history_store.h"
#include "live_page.h"

namespace {

using namespace std::chrono_literals;
using namespace webtest;

Json::Value Parse(const std::string& text)
{
    Json::Value json;
    std::string errors;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &json, &errors)) << text;
    return json;
}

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

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        history_ = dir_.path() + "/history.db";
        store_ = std::make_unique<ktohost::HistoryStore>(history_);
        ktohost::web::WebServerConfig config;
        config.historyPath = history_;
        config.settingsFile = "settings.json";
        config.settings["thresholdSetting"]["<script>\"x\""]["SignalName"] = "a \"quoted\" <b>name</b>";
        page_ = std::make_unique<ktohost::web::LivePage>(config);
        page_->start();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", static_cast<int>(page_->port()));
        client_->set_read_timeout(10, 0);
    }

    httplib::Result Get(const std::string& path, const httplib::Headers& headers = {})
    {
        return client_->Get(path.c_str(), headers);
    }

    testsupport::TempWorkDir dir_;
    std::string history_;
    std::unique_ptr<ktohost::HistoryStore> store_;
    std::unique_ptr<ktohost::web::LivePage> page_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(WebServerTest, ServesThePageItsFilesAndTheDevices)
{
    const auto page = Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("<script src=\"/page.js\">"), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"),
              std::string::npos);
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));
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
    EXPECT_EQ(devices->get_header_value("Content-Type"), "application/json");
    const auto json = Parse(devices->body);
    ASSERT_EQ(json["devices"].size(), 2u);
    EXPECT_EQ(json["devices"][0]["data_id"].asUInt(), 5u);
    EXPECT_EQ(json["devices"][0]["values"][0].asFloat(), 1.5f);
    EXPECT_EQ(json["devices"][1]["state"].asString(), "failing");
    EXPECT_GT(json["time"].asDouble(), 1.7e9);

    const auto settings = Parse(Get("/api/settings")->body);
    EXPECT_EQ(settings["file"].asString(), "settings.json");
    EXPECT_EQ(settings["settings"]["thresholdSetting"]["<script>\"x\""]["SignalName"].asString(),
              "a \"quoted\" <b>name</b>");
}

TEST_F(WebServerTest, HistoryComesFromTheFileNewestRowsOldestFirst)
{
    const auto saved = [](const ktohost::SaveResult& result) { ASSERT_TRUE(result.saved()) << result.failure; };
    for (int i = 0; i < 5; ++i) store_->save(9, Record(9, static_cast<float>(i * 10)), saved);
    store_->save(9, {1, 2, 3}, saved);
    store_->save(8, Record(8, 99.0f), saved);
    store_->flush();

    const auto all = Parse(Get("/api/history?data_id=9")->body);
    EXPECT_EQ(all["data_id"].asUInt(), 9u);
    ASSERT_EQ(all["rows"].size(), 6u);
    EXPECT_EQ(all["rows"][0]["values"][1].asDouble(), 1.0);
    EXPECT_EQ(all["rows"][0]["collected_at"].asString(), "2026-12-21 10:00:00");
    EXPECT_TRUE(all["rows"][5]["values"].isNull());
    const double savedAt = all["rows"][0]["time"].asDouble();
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(savedAt, now, 60.0);

    const auto newest = Parse(Get("/api/history?data_id=9&limit=2")->body);
    ASSERT_EQ(newest["rows"].size(), 2u);
    EXPECT_EQ(newest["rows"][0]["values"][0].asDouble(), 40.0);
    EXPECT_LT(newest["rows"][0]["row"].asInt64(), newest["rows"][1]["row"].asInt64());

    EXPECT_EQ(Parse(Get("/api/history?data_id=9&since=" + std::to_string(now + 3600))->body)["rows"].size(), 0u);
    EXPECT_EQ(Parse(Get("/api/history?data_id=9&since=" + std::to_string(now - 3600))->body)["rows"].size(), 6u);
    EXPECT_EQ(Parse(Get("/api/history?data_id=1")->body)["rows"].size(), 0u);
}

TEST_F(WebServerTest, BadQueryValuesGet400WithTheirReason)
{
    struct Case {
        const char* path;
        const char* message;
    };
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
    for (const char* path : {"/index.html", "/pageXjs", "/api", "/api/devices/1", "/../etc/passwd", "/metrics/"}) {
        const auto response = Get(path);
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->status, 404) << path;
    }
    for (const auto& response : {client_->Post("/api/devices", "{}", "application/json"),
                                 client_->Put("/", "x", "text/plain"), client_->Delete("/api/history"),
                                 client_->Options("/api/events")}) {
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 405);
        EXPECT_EQ(response->get_header_value("Allow"), "GET, HEAD");
    }
    const auto large = client_->Post("/api/devices", std::string(4096, 'x'), "text/plain");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    EXPECT_TRUE(Parse(Get("/api/devices")->body)["devices"].empty());

    const std::string own = "127.0.0.1:" + std::to_string(page_->port());
    struct Case {
        httplib::Headers headers;
        int status;
    };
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
        EXPECT_FALSE(response->has_header("Access-Control-Allow-Origin"));
    }
}

// Reads an event stream over a plain socket on a thread of its own, until
// the server ends it or the reader is destroyed.
class StreamReader {
public:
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
            ended_ = true;
        });
    }
    ~StreamReader()
    {
        ::shutdown(socket_, SHUT_RDWR);
        thread_.join();
        ::close(socket_);
    }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    bool waitFor(const std::string& part, std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (text().find(part) != std::string::npos) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::string text()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    bool ended() const { return ended_; }

private:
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
    EXPECT_EQ(failures.text().find("record-sent"), std::string::npos);

    {
        std::vector<std::unique_ptr<StreamReader>> more;
        for (std::size_t i = 2; i < ktohost::web::EventFeed::kMaxStreams; ++i)
            more.push_back(std::make_unique<StreamReader>(page_->port(), "/api/events"));
        for (auto& reader : more) ASSERT_TRUE(reader->waitFor("retry", 5s));
        const auto refused = Get("/api/events");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503);
    }

    const auto stopAt = std::chrono::steady_clock::now();
    page_->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 3s);
    for (int i = 0; i < 300 && !all.ended(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(all.ended());
}

}  // namespace
