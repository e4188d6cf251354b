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
    const auto events = last->next(1s);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->size(), 1u);
}

}  // namespace
