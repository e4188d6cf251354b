#include "batching_stream_buffer.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ktohost {

namespace {

// Tries before a busy lock waits in the kernel: an append holds it for a
// copy of one line.
constexpr int kSpins = 200;

}  // namespace

BatchingStreamBuffer::BatchingStreamBuffer(int fd, std::size_t capacity)
    : fd_(fd), capacity_(std::max<std::size_t>(capacity, 2))
{
    for (auto& buffer : buffers_) buffer = std::make_unique<char[]>(capacity_);
    // The writer takes no signal: a process that waits for its stop signals
    // on a thread of its own blocks them only after this one started.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    writer_ = std::thread(&BatchingStreamBuffer::writeDue, this);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

BatchingStreamBuffer::~BatchingStreamBuffer()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    writerWake_.notify_one();
    writer_.join();
}

void BatchingStreamBuffer::lock()
{
    for (int spin = 0; spin < kSpins; ++spin)
        if (mutex_.try_lock()) return;
    mutex_.lock();
}

void BatchingStreamBuffer::append(const char* text, std::size_t size)
{
    lock();
    std::unique_lock<std::mutex> guard(mutex_, std::adopt_lock);
    while (size > 0) {
        const std::size_t part = std::min(size, capacity_);
        if (used_[active_] + part > capacity_) {
            urgent_ = true;
            writerWake_.notify_one();
            ++writing_;
            roomMade_.wait(guard, [&] { return used_[active_] + part <= capacity_; });
            --writing_;
        }
        std::memcpy(buffers_[active_].get() + used_[active_], text, part);
        used_[active_] += part;
        text += part;
        size -= part;
        if (!urgent_ && used_[active_] > capacity_ / 2) {
            urgent_ = true;
            writerWake_.notify_one();
        }
    }
}

BatchingStreamBuffer::int_type BatchingStreamBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? 0 : c;
    const char one = traits_type::to_char_type(c);
    append(&one, 1);
    return c;
}

std::streamsize BatchingStreamBuffer::xsputn(const char* text, std::streamsize count)
{
    if (count > 0) append(text, static_cast<std::size_t>(count));
    return count;
}

// Wakes the writer only for the first mark of a batch: the flushes of one
// batch cost no system call.
int BatchingStreamBuffer::sync()
{
    lock();
    std::lock_guard<std::mutex> guard(mutex_, std::adopt_lock);
    if (!marked_) {
        marked_ = true;
        writerWake_.notify_one();
    }
    return 0;
}

void BatchingStreamBuffer::drain()
{
    lock();
    std::unique_lock<std::mutex> guard(mutex_, std::adopt_lock);
    urgent_ = true;
    writerWake_.notify_one();
    roomMade_.wait(guard, [this] { return used_[0] == 0 && used_[1] == 0 && !writerBusy_; });
}

void BatchingStreamBuffer::writeDue()
{
    std::unique_lock<std::mutex> guard(mutex_);
    for (;;) {
        writerWake_.wait(guard, [this] { return marked_ || urgent_ || stopping_; });
        // What is flushed in the next moments shares this write.
        writerWake_.wait_for(guard, kLatency, [this] { return urgent_ || stopping_; });
        const unsigned int full = active_;
        active_ ^= 1u;
        marked_ = false;
        urgent_ = false;
        const std::size_t size = used_[full];
        if (size > 0) {
            ++writing_;
            writerBusy_ = true;
            guard.unlock();
            writeAll(buffers_[full].get(), size);
            guard.lock();
            writerBusy_ = false;
            --writing_;
        }
        used_[full] = 0;
        roomMade_.notify_all();
        if (stopping_ && used_[active_] == 0) return;
    }
}

// Past a failed write the text is dropped, as a stream with a broken
// descriptor drops it; the writers never learn of it.
void BatchingStreamBuffer::writeAll(const char* text, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd_, text, size);
        if (written < 0 && errno == EINTR) continue;
        ++done_;
        if (written <= 0) return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace ktohost
