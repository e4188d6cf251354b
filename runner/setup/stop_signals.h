#pragma once

#include <csignal>
#include <functional>
#include <thread>

namespace ktohost {

// Watches SIGINT, SIGTERM and SIGHUP on a thread of its own. The first asks
// for a stop (onStop, on that thread); a SIGINT after it ends the process at
// once with status 130. Construct it before any other thread starts: the
// signals are blocked in the calling thread, and threads started later
// inherit that.
class StopSignals {
public:
    explicit StopSignals(std::function<void(int signal)> onStop);
    // Stops watching; the signals stay blocked.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void watch();

    const std::function<void(int)> onStop_;
    sigset_t watched_{};
    std::thread thread_;
};

}  // namespace ktohost
