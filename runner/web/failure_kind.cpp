/*
 * Reduces a failure's reason text to one of a few fixed words, so that counters keyed by it stay
 * few.
 */
#include "failure_kind.h"

namespace ktohost::web {

namespace {

struct ReasonStart {
    const char* start;
    const char* kind;
};

// The transport's reasons, by how each starts.
constexpr ReasonStart kReasonStarts[] = {
    {"timeout", "timeout"},
    {"send failed", "send"},
    {"nothing is listening", "refused"},
    {"error:", "error"},
    {"reject:", "reject"},
    {"abort:", "abort"},
    {"malformed", "malformed"},
    {"segmented", "segmented"},
    {"value is ", "not-real"},
    {"answer names another", "mismatch"},
};

}  // namespace

const char* failureKind(const std::string& reason)
{
    // rfind from position 0 matches only at the start: "timeout x" gives "timeout", "x timeout"
    // gives "other".
    for (const auto& [start, kind] : kReasonStarts)
        if (reason.rfind(start, 0) == 0) return kind;
    return "other";
}

}  // namespace ktohost::web
