#pragma once

#include <array>
#include <string>

namespace ktohost::web {

// The kinds a failed exchange's reason falls into: a fixed set, so that a
// monitoring system's label takes few values. The reason's text itself goes
// to the events.
constexpr std::array<const char*, 11> kFailureKinds{
    "timeout", "send", "refused", "error", "reject", "abort", "malformed", "segmented", "not-real",
    "mismatch", "other"};

// The kind of a reason as the BACnet/IP transport words it ("timeout: no
// answer within 3000 ms" is a timeout, "send failed: ..." a request that
// could not go out, "nothing is listening at ..." refused).
const char* failureKind(const std::string& reason);

}  // namespace ktohost::web
