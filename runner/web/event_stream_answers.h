#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "event_feed.h"

struct MHD_Connection;
struct MHD_Response;

namespace ktohost::web {

// The answers of /api/events: Server-Sent Events, each an answer of unknown
// length whose connection rests (is suspended by the HTTP library) while
// its stream has nothing new, so that an open stream holds no thread. One
// thread wakes the resting ones every kGather when their stream has events
// or has ended, so that a thousand devices' rounds reach a reader in a few
// writes a second, and every kIdle for a comment that keeps an idle stream
// open.
class EventStreamAnswers {
public:
    static constexpr std::chrono::milliseconds kGather{200};
    static constexpr std::chrono::milliseconds kIdle{5000};

    EventStreamAnswers();
    // Stops without waiting for the answers.
    ~EventStreamAnswers();
    EventStreamAnswers(const EventStreamAnswers&) = delete;
    EventStreamAnswers& operator=(const EventStreamAnswers&) = delete;

    // The answer that carries stream on connection; the library owns it.
    MHD_Response* answer(MHD_Connection* connection, std::shared_ptr<EventFeed::Stream> stream);

    // Ends every answer after what its stream still holds and wakes the
    // resting ones, so that the library, stopped next, finds no connection
    // suspended; waits up to handOver for the answers to end.
    void stop(std::chrono::milliseconds handOver);

private:
    struct Answer;
    using Clock = std::chrono::steady_clock;

    static ssize_t read(void* answer, std::uint64_t position, char* buffer, std::size_t size);
    static void release(void* answer);
    void wakeDue();

    std::mutex mutex_;
    std::condition_variable stopping_;
    std::condition_variable released_;
    bool stopped_ = false;
    std::set<Answer*> answers_;
    std::thread waker_;
};

}  // namespace ktohost::web
