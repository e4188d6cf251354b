#pragma once

#include "device_board.h"
#include "event_feed.h"
#include "desk_host/host_event.h"
#include "web_server.h"

namespace ktohost::web {

// ktohost --http: the device board and the event feed fed from the host's
// events, and the server that shows them.
class LivePage : public HostEventSink {
public:
    explicit LivePage(WebServerConfig config) : server_(std::move(config), board_, feed_) {}

    void onEvent(const HostEvent& event) override
    {
        board_.onEvent(event);
        feed_.onEvent(event);
    }

    // The names and units of a device's points, as it gave them at the start.
    void describe(unsigned int dataId, std::vector<PointName> points)
    {
        board_.describe(dataId, std::move(points));
    }

    void start() { server_.start(); }
    void stop() { server_.stop(); }
    unsigned int port() const { return server_.port(); }

private:
    DeviceBoard board_;
    EventFeed feed_;
    WebServer server_;
};

}  // namespace ktohost::web
