// The event feed alone: streams that leave it from several threads at once,
// and a stream whose last holder lets it go while the feed is handing out an
// event. A stream's destructor takes the feed's lock, so the feed must never
// drop a stream while it holds that lock itself.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "event_feed.h"

namespace {

using ktohost::HostEvent;
using ktohost::web::EventFeed;
using namespace std::chrono_literals;

// Ends the process when a test has not finished within its bound: a
// deadlocked feed never returns, and a failed assertion cannot end a thread
// that waits on a lock forever.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds bound)
        : thread_([this, bound] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, bound, [this] { return finished_; })) {
                  std::fprintf(stderr, "the feed deadlocked: not done within %lld s\n",
                               static_cast<long long>(bound.count()));
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// Lets two threads go at the same moment, round after round.
class StartLine {
public:
    void arriveAndWait(unsigned int round)
    {
        arrived_.fetch_add(1);
        while (arrived_.load() < 2 * round) std::this_thread::yield();
    }

private:
    std::atomic<unsigned int> arrived_{0};
};

constexpr unsigned int kRounds = 20000;
constexpr unsigned int kStreamsOpened = 100000;
constexpr auto kBound = 20s;

TEST(EventFeedTest, TwoStreamsDroppedFromTwoThreadsAtOnceBothLeave)
{
    Watchdog watchdog(kBound);
    EventFeed feed;
    StartLine start;
    std::shared_ptr<EventFeed::Stream> held[2];
    std::atomic<unsigned int> opened{0};
    std::atomic<unsigned int> dropped{0};

    const auto dropper = [&](int which) {
        for (unsigned int round = 1; round <= kRounds; ++round) {
            while (opened.load() < round) std::this_thread::yield();
            start.arriveAndWait(round);
            held[which].reset();
            dropped.fetch_add(1);
        }
    };
    std::thread first(dropper, 0);
    std::thread second(dropper, 1);
    for (unsigned int round = 1; round <= kRounds; ++round) {
        while (dropped.load() < 2 * (round - 1)) std::this_thread::yield();
        held[0] = feed.open({});
        held[1] = feed.open({});
        ASSERT_TRUE(held[0] && held[1]) << "round " << round << ": the last round's streams did not leave";
        opened.store(round);
    }
    first.join();
    second.join();

    // Both left: the feed has room for its whole number of streams again.
    std::vector<std::shared_ptr<EventFeed::Stream>> streams;
    for (std::size_t i = 0; i < EventFeed::kMaxStreams; ++i) streams.push_back(feed.open({}));
    for (const auto& stream : streams) EXPECT_TRUE(stream);
}

TEST(EventFeedTest, StreamThatDoesNotWantTheKindDroppedDuringAnEventLeaves)
{
    Watchdog watchdog(kBound);
    EventFeed feed;
    std::atomic<bool> stop{false};
    std::thread publisher([&] {
        HostEvent event;
        event.kind = HostEvent::Kind::RecordSent;
        while (!stop.load()) feed.onEvent(event);
    });
    for (unsigned int round = 0; round < kStreamsOpened; ++round) {
        auto other = feed.open({HostEvent::Kind::DeviceStopped});
        ASSERT_TRUE(other) << "round " << round << ": an earlier stream did not leave";
        other.reset();
    }
    stop = true;
    publisher.join();

    HostEvent stopped;
    stopped.kind = HostEvent::Kind::DeviceStopped;
    const auto last = feed.open({HostEvent::Kind::DeviceStopped});
    ASSERT_TRUE(last);
    feed.onEvent(stopped);
    const auto events = last->take();
    ASSERT_TRUE(events);
    EXPECT_EQ(events->size(), 1u);
}

HostEvent EventOf(HostEvent::Kind kind, unsigned int dataId, double at)
{
    HostEvent event;
    event.kind = kind;
    event.dataId = dataId;
    event.timestamp = at;
    return event;
}

std::vector<std::string> Drain(EventFeed::Stream& stream)
{
    std::vector<std::string> all;
    while (auto events = stream.take()) {
        if (events->empty()) break;
        all.insert(all.end(), events->begin(), events->end());
    }
    return all;
}

// What a stream carries is the events file's text, event for event; a
// closed feed still hands out what it holds, then "run-ended", then ends.
TEST(EventFeedTest, CloseHandsOutWhatIsQueuedThenRunEnded)
{
    EventFeed feed;
    const auto stream = feed.open({});
    HostEvent sent = EventOf(HostEvent::Kind::RecordSent, 3, 1766311200.123456);
    sent.values = {45.66987f, 1.0f, -2.5f, 0.1f};
    sent.collectedAt = "2026-12-21 10:00:00";
    HostEvent failed = EventOf(HostEvent::Kind::ExchangeFailed, 3, 1766311201.5);
    failed.reason = "timeout: no answer within 300 ms";
    failed.object = "analog-input 3000368";
    failed.roundTripSeconds = 0.300123;
    const HostEvent stopped = EventOf(HostEvent::Kind::DeviceStopped, 3, 1766311202.25);
    for (const HostEvent& event : {sent, failed, stopped}) feed.onEvent(event);
    feed.close(0ms);
    EXPECT_FALSE(feed.open({})) << "a closed feed opens no stream";

    const auto events = stream->take();
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 4u);
    EXPECT_EQ((*events)[0], ktohost::toJsonLine(sent));
    EXPECT_EQ((*events)[1], ktohost::toJsonLine(failed));
    EXPECT_EQ((*events)[2], ktohost::toJsonLine(stopped));
    EXPECT_EQ((*events)[3].rfind("{\"event\":\"run-ended\",\"time\":17", 0), 0u) << (*events)[3];
    EXPECT_FALSE(stream->take()) << "the stream ends after run-ended";
}

// A new stream starts with the recent events of its kinds that are kept
// (not the routine ones of every round), the newest kRecentEvents of them.
TEST(EventFeedTest, NewStreamStartsWithTheRecentEventsOfItsKinds)
{
    EventFeed feed;
    feed.onEvent(EventOf(HostEvent::Kind::DeviceStarted, 1, 10.0));
    for (unsigned int i = 0; i < EventFeed::kRecentEvents; ++i) {
        HostEvent failed = EventOf(HostEvent::Kind::ExchangeFailed, 2, 20.0 + i);
        failed.reason = "timeout";
        feed.onEvent(failed);
        feed.onEvent(EventOf(HostEvent::Kind::RecordSent, 2, 20.5 + i));
        feed.onEvent(EventOf(HostEvent::Kind::ExchangeDone, 2, 20.5 + i));
        feed.onEvent(EventOf(HostEvent::Kind::HistorySaved, 2, 20.5 + i));
        feed.onEvent(EventOf(HostEvent::Kind::BatchCheck, 2, 20.5 + i));
    }
    feed.onEvent(EventOf(HostEvent::Kind::DeviceStopped, 2, 90.0));

    const auto all = feed.open({});
    const auto stops = feed.open({HostEvent::Kind::DeviceStopped, HostEvent::Kind::DeviceStarted});
    const auto allEvents = Drain(*all);
    ASSERT_EQ(allEvents.size(), EventFeed::kRecentEvents);
    EXPECT_NE(allEvents.front().find("\"time\":21.0"), std::string::npos) << allEvents.front();
    EXPECT_NE(allEvents.back().find("device-stopped"), std::string::npos) << allEvents.back();
    for (const auto& event : allEvents) EXPECT_EQ(event.find("record-sent"), std::string::npos) << event;
    EXPECT_EQ(Drain(*stops), std::vector<std::string>{ktohost::toJsonLine(EventOf(HostEvent::Kind::DeviceStopped, 2, 90.0))})
        << "device-started fell out of the ring";

    feed.onEvent(EventOf(HostEvent::Kind::DeviceStarted, 4, 95.0));
    EXPECT_EQ(Drain(*stops), std::vector<std::string>{ktohost::toJsonLine(EventOf(HostEvent::Kind::DeviceStarted, 4, 95.0))})
        << "a live event reaches an open stream once";
}

}  // namespace
