#include "StdoutCapture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace testsupport {

StdoutCapture::StdoutCapture()
{
    char name[] = "/tmp/kto-stdout-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot create capture file");
    path_ = name;
    std::cout.flush();
    std::fflush(stdout);
    savedFd_ = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

StdoutCapture::~StdoutCapture()
{
    std::cout.flush();
    std::fflush(stdout);
    dup2(savedFd_, STDOUT_FILENO);
    close(savedFd_);
    unlink(path_.c_str());
}

std::vector<std::string> StdoutCapture::lines() const
{
    std::fflush(stdout);
    std::ifstream in(path_, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    std::size_t start = 0;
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
