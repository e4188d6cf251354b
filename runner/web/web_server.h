#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <json/value.h>

#include "device_board.h"
#include "event_feed.h"
#include "history_reader.h"
#include "site_settings.h"

struct MHD_Daemon;
struct MHD_Response;

namespace ktohost::web {

class EventStreamAnswers;

// What the page's server allows one client. The HTTP library holds every
// connection to the memory and the timeout; the server refuses a request
// that breaks the others before it answers it.
struct HttpLimits {
    std::size_t maxRequestLine = 8192;  // method, target and version: 414 beyond
    std::size_t maxHeaderCount = 100;   // 431 beyond
    std::size_t maxHeadBytes = 16384;   // request line and headers together: 431 beyond
    std::size_t maxBodyBytes = 1024;    // nothing takes a body: 413 beyond
    // What one connection may hold of a request head and of its answer's
    // head; a head larger than that gets 431 from the library, or 414 when
    // its request line alone is.
    std::size_t connectionMemory = 32768;
    // A connection on which nothing moves for this long is closed: idle
    // between requests, with a request that stalls, or with an answer its
    // reader does not take.
    std::chrono::seconds idleTimeout{5};
    // Open connections; one beyond them waits in the listening queue until
    // one of them closes.
    unsigned int maxConnections = 512;
    // Threads that serve the connections; an event stream holds none.
    unsigned int threads = 4;
};

struct WebServerConfig {
    std::string address = "127.0.0.1";
    unsigned int port = 0;  // 0: a free port
    std::string historyPath;
    SiteSettings settings;
    // The chart library's file, served as /chart.min.js; the page draws no
    // chart when it is empty or cannot be read.
    std::string chartLibrary;
    HttpLimits limits;
};

// The live page's HTTP server, read-only: the page and its files, the
// devices, their history, the events as they come, and the metrics. Refuses
// cross-origin requests and, when it listens on loopback, requests that do
// not name a loopback host (a page elsewhere that renamed itself). Each
// client is held to config.limits; a stop ends every connection at once.
class WebServer {
public:
    WebServer(WebServerConfig config, const DeviceBoard& board, EventFeed& feed);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens and serves on threads of its own; throws std::runtime_error
    // naming the address when it cannot listen.
    void start();
    void stop();
    unsigned int port() const { return port_; }

    // One request as the server sees it: its method, path, query and head.
    struct Request;
    // What a handler answers: the status, the body and its type, and any
    // further header lines.
    struct Answer {
        int status = 200;
        std::string contentType;
        std::string body;
        std::map<std::string, std::string> headers;
    };

private:
    // The HTTP library's callbacks, and what it keeps of each request.
    struct Callbacks;
    friend struct Callbacks;
    struct Exchange;

    // Answers the request, at once when its head breaks a limit, else once
    // its body (read and dropped) has come; false when nothing could be.
    bool respond(Exchange& exchange, const Request& request, bool bodyCame);
    bool queue(Exchange& exchange, MHD_Response* response, int status,
               const std::map<std::string, std::string>& headers) const;
    bool queue(Exchange& exchange, Answer answer) const;
    // 414, 431, 411, 413, 400 or 403 for a request the server does not
    // answer, 405 for one that is not a GET or HEAD; nothing for the others.
    std::optional<Answer> refusal(const Exchange& exchange, const Request& request) const;
    bool route(Exchange& exchange, const Request& request);
    Answer serveDevices(const Request& request) const;
    Answer serveSettings(const Request& request) const;
    Answer serveHistory(const Request& request);
    Answer serveMetrics(const Request& request) const;
    bool serveEvents(Exchange& exchange, const Request& request);

    const WebServerConfig config_;
    const bool loopback_;
    const DeviceBoard& board_;
    EventFeed& feed_;
    HistoryReader history_;
    const std::string chart_;
    std::unique_ptr<EventStreamAnswers> streams_;
    MHD_Daemon* daemon_ = nullptr;
    unsigned int port_ = 0;
};

}  // namespace ktohost::web
