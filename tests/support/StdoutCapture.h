#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Sends the process's standard output to a temporary file while it lives,
// so that tests can read the diagnostic lines written by any thread.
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
    std::string path_;
    int savedFd_;
};

}  // namespace testsupport
