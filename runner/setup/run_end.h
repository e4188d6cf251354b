#pragma once

#include <condition_variable>
#include <mutex>

namespace ktohost {

// How the run ended: the first of a stop signal and the host's own end.
class RunEnd {
public:
    // Both may come from any thread; the first one counts.
    void signal(int number)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ended_) signal_ = number;
        ended_ = true;
        changed_.notify_all();
    }
    void hostEnded()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    bool ended() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }
    // The stop signal, or 0 when the host ended the run.
    int wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ended_; });
        return signal_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    int signal_ = 0;
};

}  // namespace ktohost
