#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <streambuf>
#include <thread>

#include "desk_host/output_progress.h"

namespace ktohost {

// A stream buffer that batches what many threads write into one file
// descriptor: every write is copied whole into one of a fixed pair of
// buffers under a lock that holds no system call, and a writer thread of
// its own writes the other one to the descriptor. A flush only marks the
// text as due: it is written at most kLatency after the first mark (lines
// flushed together share one write), and at once when a buffer is half
// full. A write that does not fit waits until the writer has emptied the
// other buffer; a write longer than a buffer is copied in buffer-sized
// parts. The order of writes is kept; so is each write, up to a buffer's
// size, whole. Everything is written when it is destroyed; a process that
// ends without that (SIGKILL) loses what was not written yet: at most the
// last kLatency of flushed text and what the writer still held.
class BatchingStreamBuffer : public std::streambuf, public OutputProgress {
public:
    static constexpr std::chrono::milliseconds kLatency{100};
    static constexpr std::size_t kDefaultCapacity = 1 << 20;

    // fd stays open; capacity: the size of each of the two buffers.
    explicit BatchingStreamBuffer(int fd, std::size_t capacity = kDefaultCapacity);
    ~BatchingStreamBuffer() override;
    BatchingStreamBuffer(const BatchingStreamBuffer&) = delete;
    BatchingStreamBuffer& operator=(const BatchingStreamBuffer&) = delete;

    // The writer's write(2) when one is under way, and writes waiting for
    // room; the write(2) calls done.
    unsigned int writing() const override { return writing_.load(); }
    std::uint64_t done() const override { return done_.load(); }

    // Waits until everything written so far is written to the descriptor.
    void drain();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void append(const char* text, std::size_t size);
    void lock();
    void writeDue();
    void writeAll(const char* text, std::size_t size);

    const int fd_;
    const std::size_t capacity_;
    std::unique_ptr<char[]> buffers_[2];
    std::mutex mutex_;  // guards what follows
    std::condition_variable writerWake_;
    std::condition_variable roomMade_;
    std::size_t used_[2] = {0, 0};
    unsigned int active_ = 0;  // the buffer writes go into
    bool marked_ = false;      // flushed text is waiting for the writer
    bool urgent_ = false;      // the active buffer is half full
    bool stopping_ = false;
    bool writerBusy_ = false;  // the writer holds the other buffer
    std::atomic<unsigned int> writing_{0};
    std::atomic<std::uint64_t> done_{0};
    std::thread writer_;
};

}  // namespace ktohost
