#include "event_feed.h"

#include <algorithm>

#include "json_text.h"

namespace ktohost::web {

std::optional<HostEvent::Kind> kindNamed(const std::string& name)
{
    // The kinds are numbered from 0; the first number without a name ends them.
    for (int i = 0;; ++i) {
        const auto kind = static_cast<HostEvent::Kind>(i);
        const std::string known = kindName(kind);
        if (known == "unknown") return std::nullopt;
        if (name == known) return kind;
    }
}

// A stream locked here may lose its last other holder meanwhile; its
// destructor then runs where the reference is let go, and it takes the
// feed's lock. So every reference taken under the lock is let go after it.
void EventFeed::onEvent(const HostEvent& event)
{
    if (open_.load(std::memory_order_relaxed) == 0) return;
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        streams.reserve(streams_.size());
        for (const auto& weak : streams_)
            if (auto stream = weak.lock()) streams.push_back(std::move(stream));
    }
    std::string json;
    for (const auto& stream : streams) {
        if (!stream->wants(event.kind)) continue;
        if (json.empty()) json = jsonText(toJson(event));
        stream->push(json);
    }
}

std::shared_ptr<EventFeed::Stream> EventFeed::open(std::set<HostEvent::Kind> kinds)
{
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (closed_ || streams_.size() >= kMaxStreams) return nullptr;
    auto stream = std::make_shared<Stream>(*this, std::move(kinds));
    streams_.push_back(stream);
    open_ = streams_.size();
    return stream;
}

void EventFeed::close()
{
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        closed_ = true;
        for (const auto& weak : streams_)
            if (auto stream = weak.lock()) streams.push_back(std::move(stream));
    }
    for (const auto& stream : streams) stream->end();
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

// Only the first event of a batch wakes the reader: the others join it
// while the reader gathers.
void EventFeed::Stream::push(const std::string& json)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ended_) return;
        if (queue_.size() >= kQueueLimit) {
            ended_ = true;
            queue_.clear();
            wake = true;
        } else {
            wake = queue_.empty();
            queue_.push_back(json);
        }
    }
    if (wake) ready_.notify_all();
}

void EventFeed::Stream::end()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    ready_.notify_all();
}

std::optional<std::vector<std::string>> EventFeed::Stream::next(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, timeout, [this] { return ended_ || !queue_.empty(); });
    if (!ended_ && !queue_.empty()) ready_.wait_for(lock, kGather, [this] { return ended_; });
    if (ended_) return std::nullopt;
    std::vector<std::string> events(std::make_move_iterator(queue_.begin()),
                                    std::make_move_iterator(queue_.end()));
    queue_.clear();
    return events;
}

}  // namespace ktohost::web
