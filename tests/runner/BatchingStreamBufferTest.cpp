// The desk host's standard output: lines of many threads stay whole and in
// order, a flush only marks them, a half-full buffer is written without
// one, and an output nobody reads shows as a write under way.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desk_host/batching_stream_buffer.h"

using ktohost::BatchingStreamBuffer;
using namespace std::chrono_literals;

namespace {

// A pipe whose read end is read only when asked.
class Pipe {
public:
    // The constructor throws when no pipe can be made, so a test never goes on with unset
    // descriptors and the destructor never closes them.
    Pipe()
    {
        if (::pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        // Non-blocking reads let read() stop at an empty pipe instead of hanging. The flag is set
        // on the read end alone; the write end stays blocking, which the test of the unread output
        // needs.
        fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe()
    {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    int writeEnd() const { return ends_[1]; }
    // What arrived so far.
    std::string read()
    {
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::read(ends_[0], chunk, sizeof chunk);
            // An empty pipe gives -1 here and a closed one 0, and both end the loop. Because text_
            // is kept between calls, the result holds everything since the pipe was made, not just
            // the newest bytes.
            if (got <= 0) return text_;
            text_.append(chunk, static_cast<std::size_t>(got));
        }
    }
    bool arrives(const std::string& part, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The search covers the whole text so far, so a part that came with an earlier read()
        // counts too. The time is checked after a failed search, which gives even a limit of zero
        // one read.
        while (read().find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

private:
    int ends_[2];
    std::string text_;
};

TEST(BatchingStreamBuffer, LinesOfManyThreadsStayWholeAndInOrderAndAllAreWrittenAtTheEnd)
{
    Pipe pipe;
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    std::atomic<bool> finished{false};
    // Without a reader the pipe would fill and block the writers. Pipe has no lock, so the test's
    // own thread calls read() again only after joining this one.
    std::thread reader([&pipe, &finished] {
        while (!finished) {
            pipe.read();
            std::this_thread::sleep_for(1ms);
        }
    });
    {
        // Small buffers, so that writers also wait for room.
        BatchingStreamBuffer buffer(pipe.writeEnd(), 4096);
        std::ostream out(&buffer);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&out, t] {
                for (int i = 0; i < kLines; ++i) {
                    const std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) +
                                             " " + std::string(static_cast<std::size_t>(i % 50), 'x') + "\n";
                    // The line goes out in one write() call; in several calls another thread's
                    // text could land between the pieces.
                    out.write(line.data(), static_cast<std::streamsize>(line.size()));
                    out.flush();
                }
            });
        for (auto& writer : writers) writer.join();
    }
    // Set after the buffer's scope has closed, so the pipe is still being emptied while the
    // buffer's destructor runs.
    finished = true;
    reader.join();
    std::istringstream lines(pipe.read());
    std::map<int, int> next;
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        int thread = -1;
        int index = -1;
        ASSERT_EQ(2, std::sscanf(line.c_str(), "thread %d line %d", &thread, &index)) << line;
        // A missing map entry starts at 0, so the lines of one thread must read 0, 1, 2 and so on;
        // a lost, doubled or swapped line breaks the count.
        EXPECT_EQ(next[thread]++, index) << line;
        // When index % 50 is 0 the line ends in its space, and substr() at the line's length gives
        // the empty tail expected.
        const std::string tail = line.substr(line.rfind(' ') + 1);
        EXPECT_EQ(std::string(static_cast<std::size_t>(index % 50), 'x'), tail) << line;
        ++count;
    }
    EXPECT_EQ(kThreads * kLines, count);
}

TEST(BatchingStreamBuffer, AFlushMarksTheTextAndAHalfFullBufferIsWrittenWithoutOne)
{
    Pipe pipe;
    BatchingStreamBuffer buffer(pipe.writeEnd(), 64);
    std::ostream out(&buffer);
    out << "first\n";
    std::this_thread::sleep_for(3 * BatchingStreamBuffer::kLatency);
    EXPECT_EQ("", pipe.read()) << "written without a flush";
    out.flush();
    EXPECT_TRUE(pipe.arrives("first\n", 5s));

    // With its newline this is 41 bytes, more than half of the 64, whereas the 6 bytes of the
    // first line were not.
    out << std::string(40, 'h') << "\n";
    EXPECT_TRUE(pipe.arrives(std::string(40, 'h') + "\n", 5s));
}

TEST(BatchingStreamBuffer, AnOutputNobodyReadsShowsAsAWriteUnderWayUntilItIsRead)
{
    Pipe pipe;
    // The text of 100001 bytes is far larger than the small pipe and the 16384-byte buffer
    // together, so the writer has to get stuck until somebody reads.
    fcntl(pipe.writeEnd(), F_SETPIPE_SZ, 4096);
    BatchingStreamBuffer buffer(pipe.writeEnd(), 16384);
    std::thread writer([&buffer] {
        std::ostream out(&buffer);
        out << std::string(100000, 'z') << "\n" << std::flush;
    });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (buffer.writing() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GT(buffer.writing(), 0u);
    const auto doneWhileBlocked = buffer.done();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(doneWhileBlocked, buffer.done());

    EXPECT_TRUE(pipe.arrives(std::string(100000, 'z') + "\n", 10s));
    writer.join();
    // Text seen in the pipe says nothing yet about the buffer's own counters, so they are compared
    // after the join and the drain.
    buffer.drain();
    EXPECT_EQ(0u, buffer.writing());
    EXPECT_GT(buffer.done(), doneWhileBlocked);
}

}  // namespace
