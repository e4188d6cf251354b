#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http_limits.h"
#include "request_head.h"

namespace httplib {
class Stream;
}

namespace ktohost::web {

// Holds the page's connections. One thread watches every open connection
// until a whole request has come in within the limits; only then does one of
// the workers take it, answer it and hand the connection back for the next
// request. An idle or slow client holds a descriptor and at most one
// request's bytes, never a worker. A stop closes every connection and ends
// every answer under way, whatever the client does.
class HttpConnections {
public:
    // Answers one complete request read from the stream; false when the
    // connection must end. `last`: the answer says the connection ends;
    // `closed` is set when the client asked for that.
    using Answer = std::function<bool(httplib::Stream& stream, bool last, bool& closed)>;

    HttpConnections(const HttpLimits& limits, Answer answer);
    ~HttpConnections();
    HttpConnections(const HttpConnections&) = delete;
    HttpConnections& operator=(const HttpConnections&) = delete;

    void start();
    // Takes an accepted connection; never waits.
    void admit(int socket);
    // Closes every connection and ends the threads; returns once they ended.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        Connection(int socket, const HttpLimits& limits) : socket(socket), head(limits) {}
        int socket;
        std::string received;  // from the start of the request under way
        RequestHead head;
        Clock::time_point idleSince = Clock::now();
        std::optional<Clock::time_point> started;  // the request's first byte
        std::optional<Clock::time_point> drainUntil;  // refused: what still comes is read and dropped
        std::size_t answered = 0;
    };
    using Held = std::unique_ptr<Connection>;
    enum class Next { Wait, Answer, Close };

    void receive();
    void work();
    Next readFrom(Connection& connection);
    Next examine(Connection& connection);
    Next expire(Connection& connection, Clock::time_point now);
    Clock::time_point deadline(const Connection& connection) const;
    void refuse(Connection& connection, int status, const std::string& reason);
    void answerOne(Held connection);
    void close(Connection& connection);

    const HttpLimits limits_;
    const Answer answer_;
    const int wake_;  // the receiving thread has connections to take
    const int stop_;  // readable for good once stopping
    std::mutex mutex_;
    std::condition_variable readyChanged_;
    std::deque<Held> incoming_;  // new, or back from a worker
    std::deque<Held> ready_;     // a complete request each
    std::size_t busy_ = 0;       // in ready_ or in a worker
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace ktohost::web
