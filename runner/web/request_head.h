#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "http_limits.h"

namespace ktohost::web {

// Finds where one request ends in the bytes a connection has received so
// far, and refuses it as soon as it breaks a limit: a request line longer
// than allowed (414), too many or too large headers (431), a body that is
// too large (413) or of unknown length (411), a length that is not a number
// (400). Lines end at LF; the head ends at the first line that is exactly
// CRLF, as the HTTP library reads it. Each call goes on from where the last
// one stopped, so a request that trickles in is looked at once.
class RequestHead {
public:
    enum class State { Incomplete, Complete, Refused };

    explicit RequestHead(const HttpLimits& limits) : limits_(&limits) {}

    // received: the connection's bytes from the start of this request, the
    // same text each call, grown.
    State scan(const std::string& received);

    // Head and body, once Complete.
    std::size_t size() const { return headEnd_ + bodyLength_; }
    // The answer's status and its reason, once Refused.
    int status() const { return status_; }
    const std::string& reason() const { return reason_; }

private:
    State refuse(int status, std::string reason);
    State refuseLongLine();
    State refuseLargeHead();
    State headerLine(const std::string& received, std::size_t begin, std::size_t end);

    const HttpLimits* limits_;
    State state_ = State::Incomplete;
    std::size_t scanned_ = 0;  // whole lines looked at
    std::size_t lines_ = 0;
    std::size_t headEnd_ = 0;  // past the head's final CRLF, once found
    std::size_t bodyLength_ = 0;
    std::optional<std::size_t> contentLength_;
    int status_ = 0;
    std::string reason_;
};

}  // namespace ktohost::web
