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
#include <vector>

#include "host_event.h"

namespace ktohost::web {

// Hands the host's events, as JSON text, to the open event streams. Costs
// nothing while no stream is open; each stream keeps a bounded queue, and a
// stream that falls that far behind is ended (its reader reconnects).
class EventFeed : public HostEventSink {
public:
    static constexpr std::size_t kMaxStreams = 4;
    static constexpr std::size_t kQueueLimit = 20000;
    // How long a stream gathers events after the first of a batch: a
    // thousand devices' rounds reach a reader in a few writes a second
    // instead of one each.
    static constexpr std::chrono::milliseconds kGather{200};

    class Stream;

    void onEvent(const HostEvent& event) override;

    // A new stream of the events whose kind is in kinds (every kind when
    // empty), or nothing when kMaxStreams are open or the feed is closed.
    // The stream leaves the feed when its last holder lets it go; the feed
    // must outlive it.
    std::shared_ptr<Stream> open(std::set<HostEvent::Kind> kinds);
    // Ends every stream and refuses new ones.
    void close();

private:
    void removeExpired();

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

    // The events queued since the last call, one JSON text each; waits up to
    // timeout for the first, then kGather for more. Empty when none came;
    // nothing when the stream has ended (feed closed, or the queue
    // overflowed).
    std::optional<std::vector<std::string>> next(std::chrono::milliseconds timeout);

private:
    friend class EventFeed;
    bool wants(HostEvent::Kind kind) const { return kinds_.empty() || kinds_.count(kind) != 0; }
    void push(const std::string& json);
    void end();

    EventFeed& feed_;
    const std::set<HostEvent::Kind> kinds_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> queue_;
    bool ended_ = false;
};

// The kind named by an event's "event" field, or nothing.
std::optional<HostEvent::Kind> kindNamed(const std::string& name);

}  // namespace ktohost::web
