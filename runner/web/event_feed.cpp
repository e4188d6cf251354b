/*
 * Passes each event from the publishing threads to the queues of the open streams, from which
 * readers take them in batches. The feed holds its streams weakly: a stream lives as long as its
 * reader holds it, and its destructor has the feed drop the entry. onEvent and close therefore
 * copy strong references under the feed's lock and work on the streams after releasing it. Each
 * queue has its own mutex, so a reader taking events doesn't block the feed.
 */
#include "event_feed.h"

#include <algorithm>

namespace ktohost::web {

namespace {

std::string runEndedText()
{
    Json::Value json(Json::objectValue);
    json["event"] = "run-ended";
    json["time"] = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return jsonLine(json);
}

}  // namespace

bool EventFeed::keptAsRecent(HostEvent::Kind kind)
{
    using Kind = HostEvent::Kind;
    return kind != Kind::RecordSent && kind != Kind::ExchangeDone && kind != Kind::HistorySaved &&
           kind != Kind::BatchCheck;
}

// A stream locked here may lose its last other holder meanwhile; its
// destructor then runs where the reference is let go, and it takes the
// feed's lock. So every reference taken under the lock is let go after it.
void EventFeed::onEvent(const HostEvent& event)
{
    const bool kept = keptAsRecent(event.kind);
    // Skips the JSON work for routine events while no stream is open. A kept event goes on, as
    // later streams start with it.
    if (!kept && open_.load(std::memory_order_relaxed) == 0) return;
    std::string json;
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::unique_lock<std::mutex> recentLock(recentMutex_, std::defer_lock);
        if (kept) {
            // The text is made before locking, to keep the lock short; recentLock then stays held
            // until the references are copied.
            json = toJsonLine(event);
            recentLock.lock();
            if (recent_.size() == kRecentEvents) recent_.pop_front();
            recent_.emplace_back(event.kind, json);
        }
        std::shared_lock<std::shared_mutex> lock(mutex_);
        streams.reserve(streams_.size());
        for (const auto& weak : streams_)
            if (auto stream = weak.lock()) streams.push_back(std::move(stream));
    }
    for (const auto& stream : streams) {
        if (!stream->wants(event.kind)) continue;
        // Made at most once per event, and for a routine one only when some stream wants it.
        if (json.empty()) json = toJsonLine(event);
        stream->push(json);
    }
}

std::shared_ptr<EventFeed::Stream> EventFeed::open(std::set<HostEvent::Kind> kinds)
{
    std::lock_guard<std::mutex> recentLock(recentMutex_);
    std::unique_lock<std::shared_mutex> lock(mutex_);
    // An expired entry counts towards the limit until its stream's destructor has removed it.
    if (closed_ || streams_.size() >= kMaxStreams) return nullptr;
    auto stream = std::make_shared<Stream>(*this, std::move(kinds));
    // No other thread knows the stream yet, so its queue is filled without its mutex.
    for (const auto& [kind, json] : recent_)
        if (stream->wants(kind)) stream->queue_.push_back(json);
    streams_.push_back(stream);
    open_ = streams_.size();
    return stream;
}

void EventFeed::close(std::chrono::milliseconds handOver)
{
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        if (closed_) return;
        closed_ = true;
        for (const auto& weak : streams_)
            if (auto stream = weak.lock()) streams.push_back(std::move(stream));
    }
    const std::string last = runEndedText();
    // A thread that copied its references before the close may still push after this; push then
    // drops the event, so "run-ended" stays last.
    for (const auto& stream : streams) stream->finish(last);
    // One deadline for all the streams: the whole wait is at most handOver, not handOver for each.
    const auto deadline = std::chrono::steady_clock::now() + handOver;
    for (const auto& stream : streams) stream->waitDrained(deadline);
}

bool EventFeed::closed()
{
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return closed_;
}

// Called by a stream's destructor, when no reference to it is left: its
// entry has expired. Locking the entries to compare them would take
// references that could be the last ones, here under the lock.
void EventFeed::removeExpired()
{
    std::unique_lock<std::shared_mutex> lock(mutex_);
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(),
                                  [](const std::weak_ptr<Stream>& weak) { return weak.expired(); }),
                   streams_.end());
    open_ = streams_.size();
}

EventFeed::Stream::Stream(EventFeed& feed, std::set<HostEvent::Kind> kinds)
    : feed_(feed), kinds_(std::move(kinds))
{
}

EventFeed::Stream::~Stream()
{
    feed_.removeExpired();
}

void EventFeed::Stream::push(const std::string& json)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return;
    // With 20000 events waiting, the next one ends the stream and drops them all, so the reader's
    // next take returns nothing.
    if (queue_.size() >= kQueueLimit) {
        ended_ = true;
        queue_.clear();
    } else {
        queue_.push_back(json);
    }
}

void EventFeed::Stream::finish(const std::string& json)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return;
    // No check of the limit: the last event is queued even when the queue is full.
    queue_.push_back(json);
    ended_ = true;
}

bool EventFeed::Stream::ready()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_ || !queue_.empty();
}

std::optional<std::vector<std::string>> EventFeed::Stream::take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An ended stream first hands out what it holds; the call after that tells the end.
    if (ended_ && queue_.empty()) return std::nullopt;
    std::vector<std::string> events(std::make_move_iterator(queue_.begin()),
                                    std::make_move_iterator(queue_.end()));
    queue_.clear();
    // waitDrained is called only after finish, so before the end there is nobody to notify.
    if (ended_) taken_.notify_all();
    return events;
}

void EventFeed::Stream::waitDrained(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once for a stream that overflowed, as its queue was cleared.
    taken_.wait_until(lock, deadline, [this] { return queue_.empty(); });
}

}  // namespace ktohost::web
