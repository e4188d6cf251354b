/*
 * Measures a request while its bytes arrive. scan walks the whole lines from scanned_ on, hands
 * header lines to headerLine and notes where the head ends; after that it waits until head and
 * body are in. A refusal from any step goes through refuse into state_, and once that has left
 * Incomplete further calls return it unchanged.
 */
#include "request_head.h"

#include <strings.h>

namespace ktohost::web {

namespace {

bool named(const std::string& text, std::size_t begin, std::size_t colon, const char* name)
{
    const std::string given = text.substr(begin, colon - begin);
    return ::strcasecmp(given.c_str(), name) == 0;
}

// The value of a header line, without the spaces around it and its line end.
std::string valueOf(const std::string& text, std::size_t colon, std::size_t end)
{
    std::size_t first = colon + 1;
    while (first < end && (text[first] == ' ' || text[first] == '\t')) ++first;
    std::size_t last = end;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == '\r')) --last;
    return text.substr(first, last - first);
}

}  // namespace

RequestHead::State RequestHead::refuse(int status, std::string reason)
{
    status_ = status;
    reason_ = std::move(reason);
    return state_ = State::Refused;
}

RequestHead::State RequestHead::refuseLongLine()
{
    return refuse(414, "the request line is longer than " + std::to_string(limits_->maxRequestLine) + " bytes");
}

RequestHead::State RequestHead::refuseLargeHead()
{
    return refuse(431, "the request head is larger than " + std::to_string(limits_->maxHeadBytes) + " bytes");
}

RequestHead::State RequestHead::headerLine(const std::string& received, std::size_t begin, std::size_t end)
{
    // lines_ already counts the request line, so it is 1 at the first header. With a limit of 100
    // the 100th header compares 100 and passes, the 101st compares 101 and is refused.
    if (lines_++ > limits_->maxHeaderCount)
        return refuse(431, "more than " + std::to_string(limits_->maxHeaderCount) + " header lines");
    const std::size_t colon = received.find(':', begin);
    // Covers a line without a colon too: find then returns a colon of a later line or npos, both
    // at or beyond end.
    if (colon >= end) return state_;
    if (named(received, begin, colon, "Transfer-Encoding"))
        return refuse(411, "a request body needs a Content-Length");
    if (!named(received, begin, colon, "Content-Length")) return state_;
    const std::string value = valueOf(received, colon, end);
    // Nineteen digits fit in 64 bits, so stoull below cannot overflow.
    if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != std::string::npos)
        return refuse(400, "Content-Length is not a number");
    // A repeated length is refused even when both are equal.
    if (contentLength_) return refuse(400, "Content-Length is given more than once");
    contentLength_ = std::stoull(value);
    if (*contentLength_ > limits_->maxBodyBytes)
        return refuse(413, "a request body is at most " + std::to_string(limits_->maxBodyBytes) + " bytes");
    return state_;
}

RequestHead::State RequestHead::scan(const std::string& received)
{
    while (state_ == State::Incomplete && headEnd_ == 0) {
        const std::size_t lineEnd = received.find('\n', scanned_);
        if (lineEnd == std::string::npos) break;
        // What a line holds before its end breaks the limits as it would
        // have while the line was still coming.
        if (lines_ == 0 && lineEnd > limits_->maxRequestLine)
            return refuseLongLine();
        if (lineEnd > limits_->maxHeadBytes)
            return refuseLargeHead();
        const std::size_t begin = scanned_;
        scanned_ = lineEnd + 1;
        if (lines_ == 0) {
            ++lines_;
            // The line end counts towards the limit: with 8192, a line whose LF is at 8191 passes
            // and one at 8192 is refused here.
            if (scanned_ > limits_->maxRequestLine)
                return refuseLongLine();
        } else if (scanned_ - begin == 2 && received[begin] == '\r') {
            headEnd_ = scanned_;
            bodyLength_ = contentLength_.value_or(0);
        } else {
            // The result can be dropped because a refusal is in state_, which ends the loop.
            headerLine(received, begin, lineEnd);
        }
        // The state is checked first so that a refusal by headerLine keeps its own status instead
        // of becoming 431.
        if (state_ == State::Incomplete && scanned_ > limits_->maxHeadBytes)
            return refuseLargeHead();
    }
    if (state_ != State::Incomplete) return state_;
    if (headEnd_ == 0) {
        // A line still coming may not wait to break the limit.
        if (lines_ == 0 && received.size() > limits_->maxRequestLine)
            return refuseLongLine();
        if (received.size() > limits_->maxHeadBytes)
            return refuseLargeHead();
        return state_;
    }
    // More bytes than size() may be there, such as the start of a following request; they do not
    // hinder completion.
    if (received.size() >= size()) state_ = State::Complete;
    return state_;
}

}  // namespace ktohost::web
