#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace hostsim {

// One call a device made into the host, with its arguments as text and the
// bytes of a record where the call carried one.
struct Call {
    std::string op;
    std::vector<std::string> args;
    std::vector<unsigned char> bytes;

    // "op arg1 arg2 ..." for readable assertions.
    std::string text() const;
};

// Every call of one device into the host, in order. Safe to read while the
// device's sampling thread adds to it.
class Journal {
public:
    void add(Call call);
    std::vector<Call> calls() const;
    std::vector<std::string> ops() const;
    std::size_t count(const std::string& op) const;
    void clear();

    // Waits until pred holds for the calls so far; false on timeout.
    bool waitFor(const std::function<bool(const std::vector<Call>&)>& pred,
                 std::chrono::milliseconds timeout) const;
    bool waitForCount(const std::string& op, std::size_t n,
                      std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Call> calls_;
};

}  // namespace hostsim
