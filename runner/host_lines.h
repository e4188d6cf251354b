#pragma once

#include <optional>
#include <string>

#include "journal.h"

namespace ktohost {

// Writes "host: TEXT" and a line end as one write followed by a flush, so
// that it never mixes with the plug-in's lines.
void hostLine(const std::string& text);

// The host's side of a record sent or a threshold, alarm or report call of
// the device with dataId, in plain words; nothing for other calls.
std::optional<std::string> describeCall(unsigned int dataId, const hostsim::Call& call);

}  // namespace ktohost
