#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

namespace testsupport {

// Takes over std::cout while it lives, so that tests can read the
// diagnostic lines written by any thread; the test framework's own output
// still reaches the terminal.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Complete lines written so far, without their line ends.
    std::vector<std::string> lines() const;
    // Lines written so far that equal text.
    std::size_t count(const std::string& text) const;
    // Waits until pred holds for the lines so far; false on timeout.
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& pred,
                 std::chrono::milliseconds timeout) const;
    bool waitForCount(const std::string& text, std::size_t n,
                      std::chrono::milliseconds timeout) const;

private:
    class Buffer : public std::streambuf {
    public:
        std::string text() const;

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

    private:
        mutable std::mutex mutex_;
        std::string text_;
    };

    Buffer buffer_;
    std::streambuf* previous_;
};

}  // namespace testsupport
