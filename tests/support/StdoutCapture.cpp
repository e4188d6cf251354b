/*
 * Replaces the stream buffer of std::cout with one that collects text in memory, and answers
 * questions about the lines collected. Writers on any thread append under the buffer's mutex, and
 * readers copy the whole text under the same mutex before splitting it. The waiting methods poll
 * that copy until a condition holds or time runs out.
 */
#include "StdoutCapture.h"

#include <algorithm>
#include <iostream>
#include <thread>

namespace testsupport {

std::string StdoutCapture::Buffer::text() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

StdoutCapture::Buffer::int_type StdoutCapture::Buffer::overflow(int_type c)
{
    // An eof argument carries no character to store; not_eof returns a value that signals success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    std::lock_guard<std::mutex> lock(mutex_);
    text_ += traits_type::to_char_type(c);
    return c;
}

std::streamsize StdoutCapture::Buffer::xsputn(const char* s, std::streamsize n)
{
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
}

// buffer_ is declared before previous_, so it is already built when std::cout starts using it.
StdoutCapture::StdoutCapture() : previous_(std::cout.rdbuf(&buffer_))
{
}

StdoutCapture::~StdoutCapture()
{
    std::cout.rdbuf(previous_);
}

std::vector<std::string> StdoutCapture::lines() const
{
    const std::string all = buffer_.text();
    std::vector<std::string> out;
    std::size_t start = 0;
    // Text after the last newline is left out: "a\nb" gives only "a".
    for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(all.substr(start, end - start));
    return out;
}

std::size_t StdoutCapture::count(const std::string& text) const
{
    const auto all = lines();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), text));
}

bool StdoutCapture::waitFor(const std::function<bool(const std::vector<std::string>&)>& pred,
                            std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate runs before the deadline check, so even a zero timeout tests it once.
    while (!pred(lines())) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool StdoutCapture::waitForCount(const std::string& text, std::size_t n,
                                 std::chrono::milliseconds timeout) const
{
    return waitFor(
        [&](const std::vector<std::string>& all) {
            return static_cast<std::size_t>(std::count(all.begin(), all.end(), text)) >= n;
        },
        timeout);
}

}  // namespace testsupport
