#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <json/value.h>

#include "device_board.h"
#include "event_feed.h"
#include "history_reader.h"
#include "http_limits.h"
#include "site_settings.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace ktohost::web {

struct WebServerConfig {
    std::string address = "127.0.0.1";
    unsigned int port = 0;  // 0: a free port
    std::string historyPath;
    SiteSettings settings;
    HttpLimits limits;
};

class AdmittingServer;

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

    // Listens and serves on a thread of its own; throws std::runtime_error
    // naming the address when it cannot listen.
    void start();
    void stop();
    unsigned int port() const { return port_; }

private:
    void route();
    bool admitted(const httplib::Request& request, httplib::Response& response) const;
    void serveDevices(const httplib::Request& request, httplib::Response& response) const;
    void serveSettings(const httplib::Request& request, httplib::Response& response) const;
    void serveHistory(const httplib::Request& request, httplib::Response& response);
    void serveEvents(const httplib::Request& request, httplib::Response& response);
    void serveMetrics(const httplib::Request& request, httplib::Response& response) const;

    const WebServerConfig config_;
    const bool loopback_;
    const DeviceBoard& board_;
    EventFeed& feed_;
    HistoryReader history_;
    std::unique_ptr<AdmittingServer> server_;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    unsigned int port_ = 0;
};

}  // namespace ktohost::web
