#include "web_server.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <stdexcept>

#include <httplib.h>

#include "devices_json.h"
#include "history_json.h"
#include "http_address.h"
#include "http_connections.h"
#include "json_text.h"
#include "metrics_text.h"
#include "query_values.h"
#include "web_assets.h"

namespace ktohost::web {

namespace {

using httplib::Request;
using httplib::Response;
using namespace std::chrono_literals;

constexpr auto kEventWait = 5000ms;  // between keep-alive comments of an idle stream
constexpr int kBacklog = 128;
constexpr const char* kJson = "application/json";
static_assert(HttpLimits{}.workers > EventFeed::kMaxStreams, "every event stream holds a worker");

// The library's accepting thread hands each connection on at once.
class HandOver : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

double now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void answerJson(Response& response, const Json::Value& json)
{
    response.set_header("Cache-Control", "no-store");
    response.set_content(jsonText(json), kJson);
}

void answerError(Response& response, int status, const std::string& message)
{
    Json::Value json(Json::objectValue);
    json["error"] = message;
    response.status = status;
    answerJson(response, json);
}

// The host part of a Host header: "127.0.0.1:8080", "[::1]:8080", "localhost".
std::string hostPart(const std::string& host)
{
    if (!host.empty() && host[0] == '[') {
        const std::size_t end = host.find(']');
        return end == std::string::npos ? host : host.substr(1, end - 1);
    }
    return host.substr(0, host.find(':'));
}

// The path as a pattern of the router (a regular expression) that matches
// only itself.
std::string literalPattern(const std::string& path)
{
    std::string pattern;
    for (const char c : path) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

}  // namespace

// The HTTP library's server, for its requests and answers; its accepted
// connections go to HttpConnections, not to a thread each.
class AdmittingServer : public httplib::Server {
public:
    explicit AdmittingServer(const HttpLimits& limits)
        : connections_(limits, [this](httplib::Stream& stream, bool last, bool& closed) {
              return process_request(stream, last, closed, nullptr);
          })
    {
        new_task_queue = [] { return new HandOver; };
        // The library's default adds SO_REUSEPORT, with which another
        // process of the same user can listen on the page's port and take
        // a share of its connections.
        set_socket_options([](socket_t socket) {
            const int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        const auto idle = std::chrono::duration_cast<std::chrono::seconds>(limits.idleTimeout).count();
        set_keep_alive_timeout(std::max<time_t>(1, static_cast<time_t>(idle)));
        set_keep_alive_max_count(limits.maxRequestsPerConnection);
        set_payload_max_length(limits.maxBodyBytes);
    }

    HttpConnections& connections() { return connections_; }

    // The library listens with a backlog of 5: connections that come faster
    // than its thread accepts them would wait a second for the retry of a
    // dropped connection request. Linux takes a new backlog for a socket
    // that listens already.
    void deepenBacklog() { ::listen(svr_sock_, kBacklog); }

private:
    bool process_and_close_socket(socket_t socket) override
    {
        connections_.admit(socket);
        return true;
    }

    HttpConnections connections_;
};

WebServer::WebServer(WebServerConfig config, const DeviceBoard& board, EventFeed& feed)
    : config_(std::move(config)),
      loopback_(isLoopbackAddress(config_.address)),
      board_(board),
      feed_(feed),
      history_(config_.historyPath),
      server_(std::make_unique<AdmittingServer>(config_.limits))
{
    server_->set_default_headers({
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; "
         "form-action 'none'; frame-ancestors 'none'"},
    });
    route();
}

WebServer::~WebServer()
{
    stop();
}

// A request from a page of another origin, or on loopback one naming
// another host, gets 403 before any handler runs.
bool WebServer::admitted(const Request& request, Response& response) const
{
    const std::string host = request.get_header_value("Host");
    if (loopback_ && !isLoopbackAddress(hostPart(host))) {
        answerError(response, 403, "this page answers only to a loopback host name, not \"" + host + "\"");
        return false;
    }
    const std::string site = request.get_header_value("Sec-Fetch-Site");
    const bool otherSite = site == "cross-site" || site == "same-site";
    if (otherSite || (request.has_header("Origin") &&
                      request.get_header_value("Origin") != "http://" + host)) {
        answerError(response, 403, "cross-origin requests are refused");
        return false;
    }
    return true;
}

void WebServer::route()
{
    server_->set_pre_routing_handler([this](const Request& request, Response& response) {
        return admitted(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                           : httplib::Server::HandlerResponse::Handled;
    });
    server_->set_error_handler([](const Request& request, Response& response) {
        if (response.status == 404 && response.body.empty())
            answerError(response, 404, "no such page: " + request.path);
    });
    for (const WebAsset* asset = webAssets(); asset->path; ++asset) {
        server_->Get(literalPattern(asset->path), [asset](const Request&, Response& response) {
            response.set_content(reinterpret_cast<const char*>(asset->data), asset->size,
                                 asset->contentType);
        });
    }
    server_->Get("/api/devices", [this](const Request& q, Response& r) { serveDevices(q, r); });
    server_->Get("/api/settings", [this](const Request& q, Response& r) { serveSettings(q, r); });
    server_->Get("/api/history", [this](const Request& q, Response& r) { serveHistory(q, r); });
    server_->Get("/api/events", [this](const Request& q, Response& r) { serveEvents(q, r); });
    server_->Get("/metrics", [this](const Request& q, Response& r) { serveMetrics(q, r); });

    const auto readOnly = [](const Request&, Response& response) {
        response.set_header("Allow", "GET, HEAD");
        answerError(response, 405, "read-only: only GET and HEAD");
    };
    server_->Post(".*", readOnly);
    server_->Put(".*", readOnly);
    server_->Patch(".*", readOnly);
    server_->Delete(".*", readOnly);
    server_->Options(".*", readOnly);
}

void WebServer::serveDevices(const Request& request, Response& response) const
{
    try {
        queryParameters(request.params, {});
    } catch (const BadQuery& error) {
        return answerError(response, 400, error.what());
    }
    Json::Value json = devicesJson(board_.snapshot());
    json["time"] = now();
    answerJson(response, json);
}

void WebServer::serveSettings(const Request& request, Response& response) const
{
    std::optional<unsigned int> dataId;
    try {
        const auto parameters = queryParameters(request.params, {"data_id"});
        if (const auto id = parameters.find("data_id"); id != parameters.end())
            dataId = static_cast<unsigned int>(integerValue("data_id", id->second, 0, 4294967295UL));
    } catch (const BadQuery& error) {
        return answerError(response, 400, error.what());
    }
    const auto json = config_.settings.json(dataId);
    if (!json)
        return answerError(response, 404,
                           dataId ? "the run has no device with data id " + std::to_string(*dataId)
                                  : std::string("the run has no devices"));
    answerJson(response, *json);
}

void WebServer::serveHistory(const Request& request, Response& response)
{
    unsigned int dataId = 0;
    double since = 0.0;
    unsigned int limit = 1000;
    try {
        const auto parameters = queryParameters(request.params, {"data_id", "since", "limit"});
        const auto id = parameters.find("data_id");
        if (id == parameters.end()) throw BadQuery("data_id is missing: /api/history?data_id=N");
        dataId = static_cast<unsigned int>(integerValue("data_id", id->second, 0, 4294967295UL));
        if (const auto given = parameters.find("since"); given != parameters.end())
            since = epochSecondsValue("since", given->second);
        if (const auto given = parameters.find("limit"); given != parameters.end())
            limit = static_cast<unsigned int>(integerValue("limit", given->second, 1, HistoryReader::kMaxLimit));
    } catch (const BadQuery& error) {
        return answerError(response, 400, error.what());
    }
    try {
        answerJson(response, historyJson(dataId, history_.rows(dataId, since, limit)));
    } catch (const std::exception& error) {
        answerError(response, 503, error.what());
    }
}

void WebServer::serveEvents(const Request& request, Response& response)
{
    std::set<HostEvent::Kind> kinds;
    try {
        const auto parameters = queryParameters(request.params, {"kinds"});
        if (const auto given = parameters.find("kinds"); given != parameters.end())
            kinds = kindsValue("kinds", given->second);
    } catch (const BadQuery& error) {
        return answerError(response, 400, error.what());
    }
    auto stream = feed_.open(std::move(kinds));
    if (!stream && feed_.closed()) return answerError(response, 503, "the run has ended");
    if (!stream)
        return answerError(response, 503, "too many event streams are open; close a page");
    response.set_header("Cache-Control", "no-store");
    // An ended stream does not wait for another request on its connection.
    response.set_header("Connection", "close");
    response.set_chunked_content_provider(
        "text/event-stream", [stream, first = true](std::size_t, httplib::DataSink& sink) mutable {
            if (first) {
                first = false;
                const std::string retry = "retry: 2000\n\n";
                return sink.write(retry.data(), retry.size());
            }
            // Once the stream has handed out its last event the response
            // ends as a whole, with its last chunk, in this same call (the
            // server may be stopping and call no more); false then closes
            // the connection at once instead of keeping it for a request
            // that an ended stream's reader makes on a new one.
            const auto events = stream->next(kEventWait);
            if (!events) {
                sink.done();
                return false;
            }
            std::string text = events->empty() ? ": idle\n\n" : "";
            for (const auto& event : *events) {
                text += "data: ";
                text += event;
                text += "\n\n";
            }
            if (!sink.write(text.data(), text.size())) return false;
            if (!stream->drained()) return true;
            sink.done();
            return false;
        });
}

void WebServer::serveMetrics(const Request& request, Response& response) const
{
    try {
        queryParameters(request.params, {});
    } catch (const BadQuery& error) {
        return answerError(response, 400, error.what());
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(metricsText(board_.snapshot()), "text/plain; version=0.0.4; charset=utf-8");
}

void WebServer::start()
{
    const std::string where = config_.address + ":" + std::to_string(config_.port);
    int bound = -1;
    if (config_.port == 0) {
        bound = server_->bind_to_any_port(config_.address);
    } else if (server_->bind_to_port(config_.address.c_str(), static_cast<int>(config_.port))) {
        bound = static_cast<int>(config_.port);
    }
    if (bound <= 0) throw std::runtime_error("cannot listen for the page on " + where);
    port_ = static_cast<unsigned int>(bound);
    server_->deepenBacklog();
    server_->connections().start();
    thread_ = std::thread([this] {
        // The library ends its accepting for good when accept fails, also
        // when a signal interrupts it: signals go to the process's other
        // threads.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        server_->listen_after_bind();
        listenEnded_ = true;
    });
    // A stop before the server runs would not reach it.
    while (!server_->is_running() && !listenEnded_) std::this_thread::sleep_for(1ms);
}

void WebServer::stop()
{
    feed_.close();
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
    server_->connections().stop();
}

}  // namespace ktohost::web
