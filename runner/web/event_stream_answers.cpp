#include "event_stream_answers.h"

#include <microhttpd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ktohost::web {

namespace {

// How many bytes of the answer the library takes at a time.
constexpr std::size_t kBlock = 16384;

}  // namespace

struct EventStreamAnswers::Answer {
    Answer(EventStreamAnswers& owner, MHD_Connection* connection, std::shared_ptr<EventFeed::Stream> stream)
        : owner(owner), connection(connection), stream(std::move(stream))
    {
    }

    EventStreamAnswers& owner;
    MHD_Connection* const connection;
    const std::shared_ptr<EventFeed::Stream> stream;
    std::string pending = "retry: 2000\n\n";  // the text being handed to the library
    std::size_t handed = 0;                   // of pending
    bool resting = false;
    Clock::time_point lastWrite = Clock::now();
};

EventStreamAnswers::EventStreamAnswers() : waker_([this] { wakeDue(); }) {}

EventStreamAnswers::~EventStreamAnswers()
{
    stop(std::chrono::milliseconds(0));
}

MHD_Response* EventStreamAnswers::answer(MHD_Connection* connection, std::shared_ptr<EventFeed::Stream> stream)
{
    auto* answer = new Answer(*this, connection, std::move(stream));
    MHD_Response* response =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kBlock, &EventStreamAnswers::read, answer,
                                          &EventStreamAnswers::release);
    if (!response) {
        delete answer;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.insert(answer);
    return response;
}

// Called by the library on the connection's thread whenever it can send
// more: the rest of the text under way, else the events that came, else a
// comment when the stream has been idle for kIdle, else the connection
// rests until the waker wakes it. The answer ends once the stream has
// handed out its last event.
ssize_t EventStreamAnswers::read(void* cls, std::uint64_t, char* buffer, std::size_t size)
{
    auto& answer = *static_cast<Answer*>(cls);
    EventStreamAnswers& owner = answer.owner;
    {
        std::lock_guard<std::mutex> lock(owner.mutex_);
        if (answer.handed == answer.pending.size()) {
            answer.pending.clear();
            answer.handed = 0;
            const auto events = answer.stream->take();
            if (!events) return MHD_CONTENT_READER_END_OF_STREAM;
            for (const auto& event : *events) {
                answer.pending += "data: ";
                answer.pending += event;
                answer.pending += "\n\n";
            }
            if (events->empty() && owner.stopped_) return MHD_CONTENT_READER_END_OF_STREAM;
            if (events->empty() && Clock::now() - answer.lastWrite >= kIdle) answer.pending = ": idle\n\n";
        }
        if (answer.pending.empty()) {
            answer.resting = true;
        } else {
            const std::size_t count = std::min(size, answer.pending.size() - answer.handed);
            std::memcpy(buffer, answer.pending.data() + answer.handed, count);
            answer.handed += count;
            answer.lastWrite = Clock::now();
            return static_cast<ssize_t>(count);
        }
    }
    // Outside the lock: the library takes a lock of its own here, and
    // holds it where it lets an answer go (release).
    MHD_suspend_connection(answer.connection);
    return 0;
}

void EventStreamAnswers::release(void* cls)
{
    auto* answer = static_cast<Answer*>(cls);
    EventStreamAnswers& owner = answer->owner;
    {
        std::lock_guard<std::mutex> lock(owner.mutex_);
        owner.answers_.erase(answer);
    }
    owner.released_.notify_all();
    // Letting go of the stream takes the feed's lock: outside ours.
    delete answer;
}

// A resting connection is suspended, or about to be (a wake that comes
// first cancels the suspension): the library frees neither, so it is
// still there when it is woken outside the lock.
void EventStreamAnswers::wakeDue()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const bool last = stopping_.wait_for(lock, kGather, [this] { return stopped_; });
        std::vector<MHD_Connection*> due;
        const auto now = Clock::now();
        for (Answer* answer : answers_) {
            if (!answer->resting) continue;
            if (last || answer->stream->ready() || now - answer->lastWrite >= kIdle) {
                answer->resting = false;
                due.push_back(answer->connection);
            }
        }
        lock.unlock();
        for (MHD_Connection* connection : due) MHD_resume_connection(connection);
        if (last) return;
        lock.lock();
    }
}

void EventStreamAnswers::stop(std::chrono::milliseconds handOver)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    if (waker_.joinable()) waker_.join();
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait_for(lock, handOver, [this] { return answers_.empty(); });
}

}  // namespace ktohost::web
