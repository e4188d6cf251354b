#pragma once

#include <optional>
#include <string>

#include "desk_host/host_event.h"
#include "journal.h"

namespace ktohost {

// The event of a record sent or of a threshold, alarm, report or batch call
// of the device with dataId; nothing for other calls. The timestamp is left
// to the caller.
std::optional<HostEvent> eventOfCall(unsigned int dataId, const hostsim::Call& call);

// "analog-input 3000368" for a ReadProperty request's object type and instance.
std::string objectName(const std::string& objectType, const std::string& instance);

}  // namespace ktohost
