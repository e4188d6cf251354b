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
    // roundTripsPerDevice: the metrics' round-trip histogram per device, not
    // one for the run.
    explicit LivePage(WebServerConfig config, bool roundTripsPerDevice = false)
        : board_(roundTripsPerDevice), server_(std::move(config), board_, feed_)
    {
    }

    void onEvent(const HostEvent& event) override
    {
        board_.onEvent(event);
        feed_.onEvent(event);
    }

    // What names a device, and the names and units of its points, as it
    // gave them at the start.
    void describe(unsigned int dataId, DeviceIdentity identity, std::vector<PointName> points)
    {
        board_.describe(dataId, std::move(identity), std::move(points));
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
