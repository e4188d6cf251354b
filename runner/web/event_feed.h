#pragma once

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "desk_host/host_event.h"

namespace ktohost::web {

// Hands the host's events to the open event streams, each as the same JSON
// text as its line of the --events file. Keeps the last kRecentEvents
// events of the kinds worth showing on opening (not the routine ones of
// every round), and a new stream starts with those. Each stream keeps a
// bounded queue, and a stream that falls that far behind is ended (its
// reader reconnects). Closing hands every stream what it still holds, then
// a last "run-ended" event.
class EventFeed : public HostEventSink {
public:
    static constexpr std::size_t kMaxStreams = 4;
    static constexpr std::size_t kQueueLimit = 20000;
    static constexpr std::size_t kRecentEvents = 50;
    // How long closing waits for the readers to take their streams' last
    // events, so that a server stopped next does not cut them off.
    static constexpr std::chrono::milliseconds kHandOver{1000};

    class Stream;

    void onEvent(const HostEvent& event) override;

    // A new stream of the events whose kind is in kinds (every kind when
    // empty), starting with the recent ones of those kinds; or nothing when
    // kMaxStreams are open or the feed is closed. The stream leaves the feed
    // when its last holder lets it go; the feed must outlive it.
    std::shared_ptr<Stream> open(std::set<HostEvent::Kind> kinds);
    // Ends every stream after the events it holds and a "run-ended" event
    // stamped now, and waits up to handOver until their readers took them
    // all; refuses new streams.
    void close(std::chrono::milliseconds handOver = kHandOver);

    bool closed();

    // Whether the kind is kept among the recent events.
    static bool keptAsRecent(HostEvent::Kind kind);

private:
    void removeExpired();

    // Taken before mutex_ where both are held: a kept event reaches the
    // recent ones and the open streams as one step, so a stream opened
    // meanwhile gets it once.
    std::mutex recentMutex_;
    std::deque<std::pair<HostEvent::Kind, std::string>> recent_;
    std::shared_mutex mutex_;  // shared by the sampling threads that publish
    std::vector<std::weak_ptr<Stream>> streams_;
    std::atomic<std::size_t> open_{0};
    bool closed_ = false;
};

class EventFeed::Stream {
public:
    Stream(EventFeed& feed, std::set<HostEvent::Kind> kinds);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // The events queued since the last call, one JSON text each, without
    // waiting. Empty when none came; nothing once the stream has ended and
    // handed out all it held (feed closed), or when its queue overflowed.
    std::optional<std::vector<std::string>> take();
    // Whether take has events to hand out or the end to tell.
    bool ready();

private:
    friend class EventFeed;
    bool wants(HostEvent::Kind kind) const { return kinds_.empty() || kinds_.count(kind) != 0; }
    void push(const std::string& json);
    // Queues the last event and ends the stream.
    void finish(const std::string& json);
    void waitDrained(std::chrono::steady_clock::time_point deadline);

    EventFeed& feed_;
    const std::set<HostEvent::Kind> kinds_;
    std::mutex mutex_;
    std::condition_variable taken_;
    std::deque<std::string> queue_;
    bool ended_ = false;
};

}  // namespace ktohost::web
