/*
 * Builds host events with fixed, recognisable contents for the web tests. Started makes the base
 * event with its device id, and the other builders take a copy, directly or through one another,
 * and overwrite the kind and their own fields. Failed goes through Exchanged, so a failure also
 * carries a peer and a round trip of 3 s.
 */
#pragma once

#include <string>

#include "desk_host/host_event.h"

namespace webtest {

using ktohost::HostEvent;

inline HostEvent Started(unsigned int id)
{
    HostEvent event;
    event.kind = HostEvent::Kind::DeviceStarted;
    event.dataId = id;
    return event;
}

inline HostEvent Stopped(unsigned int id)
{
    HostEvent event = Started(id);
    event.kind = HostEvent::Kind::DeviceStopped;
    return event;
}

inline HostEvent Sent(unsigned int id, float base, double at = 1.0e9)
{
    HostEvent event = Started(id);
    event.kind = HostEvent::Kind::RecordSent;
    // Four different readings from one number: Sent(2, 5) carries 5, 6, 7 and 8, so a mixed-up
    // position shows.
    event.values = {base, base + 1, base + 2, base + 3};
    event.timestamp = at;
    event.collectedAt = "2026-12-21 10:00:00";
    return event;
}

inline HostEvent Saved(unsigned int id)
{
    HostEvent event = Started(id);
    event.kind = HostEvent::Kind::HistorySaved;
    return event;
}

inline HostEvent Exchanged(unsigned int id, double seconds, double at = 0.0)
{
    HostEvent event = Started(id);
    event.timestamp = at;
    event.kind = HostEvent::Kind::ExchangeDone;
    event.object = "analog-input 3000367";
    event.peer = "127.0.0.1:47808";
    event.roundTripSeconds = seconds;
    return event;
}

inline HostEvent Failed(unsigned int id, const std::string& reason, double at = 1.0e9)
{
    HostEvent event = Exchanged(id, 3.0);
    event.kind = HostEvent::Kind::ExchangeFailed;
    event.reason = reason;
    event.object = "analog-input 3000368";
    event.timestamp = at;
    return event;
}

}  // namespace webtest
