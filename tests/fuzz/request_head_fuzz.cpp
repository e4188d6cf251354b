// The page server's reading of a request head on arbitrary bytes, with small
// limits so that every limit is reached. The verdict on the bytes taken
// whole is the verdict on them arriving one at a time; a complete request
// lies within the bytes and within the limits, its head ending at a line
// that is CRLF alone;
// a refusal is one of the statuses the limits give.
#include <string>

#include "FuzzSupport.h"
#include "request_head.h"

namespace {

ktohost::web::HttpLimits SmallLimits()
{
    ktohost::web::HttpLimits limits;
    limits.maxRequestLine = 64;
    limits.maxHeaderCount = 8;
    limits.maxHeadBytes = 256;
    limits.maxBodyBytes = 32;
    return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using ktohost::web::RequestHead;
    static const ktohost::web::HttpLimits limits = SmallLimits();
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    RequestHead whole(limits);
    const RequestHead::State verdict = whole.scan(bytes);

    RequestHead trickled(limits);
    std::string received;
    RequestHead::State state = RequestHead::State::Incomplete;
    for (std::size_t i = 0; i < size && state == RequestHead::State::Incomplete; ++i) {
        received += bytes[i];
        state = trickled.scan(received);
    }
    FUZZ_CHECK(state == verdict);

    if (verdict == RequestHead::State::Complete) {
        FUZZ_CHECK(whole.size() == trickled.size());
        FUZZ_CHECK(whole.size() <= size && whole.size() <= limits.maxHeadBytes + limits.maxBodyBytes);
        FUZZ_CHECK(bytes.find("\n\r\n") != std::string::npos);
        // Nothing more makes a complete request refused.
        FUZZ_CHECK(whole.scan(bytes + "\r\nX: y") == RequestHead::State::Complete);
    } else if (verdict == RequestHead::State::Refused) {
        FUZZ_CHECK(whole.status() == trickled.status() && whole.reason() == trickled.reason());
        const int status = whole.status();
        FUZZ_CHECK(status == 400 || status == 411 || status == 413 || status == 414 || status == 431);
        FUZZ_CHECK(!whole.reason().empty());
    } else {
        FUZZ_CHECK(size <= limits.maxHeadBytes + limits.maxBodyBytes);
    }
    return 0;
}
