/*
 * Runs a function on a pthread whose stack size the caller picks. The constructor passes the
 * function to the new thread through the heap, and running_ records whether a thread still has to
 * be joined, which makes join harmless to repeat.
 */
#include "stack_thread.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace bacnet {

namespace {

void* runBody(void* argument)
{
    // Takes over the function from the constructor and frees it when the body returns.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

// pthread_attr_setstacksize takes whole pages on some systems.
std::size_t usableStackSize(std::size_t requested)
{
    const long minimum = sysconf(_SC_THREAD_STACK_MIN);
    const long page = sysconf(_SC_PAGESIZE);
    std::size_t size = std::max(requested, static_cast<std::size_t>(minimum > 0 ? minimum : 16384));
    // Rounds up to whole pages: 20000 with 4096-octet pages becomes 20480.
    if (page > 0) size = (size + page - 1) / page * page;
    return size;
}

}  // namespace

StackThread::StackThread(std::size_t stackBytes, std::function<void()> body)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, usableStackSize(stackBytes));
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    if (error == 0) error = pthread_create(&thread_, &attributes, runBody, owned.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
    // Only after the thread has started does it own the function; on failure the unique_ptr still
    // frees it.
    owned.release();
    running_ = true;
}

StackThread::~StackThread()
{
    join();
}

StackThread::StackThread(StackThread&& other) noexcept
    : thread_(other.thread_), running_(std::exchange(other.running_, false))
{
}

StackThread& StackThread::operator=(StackThread&& other) noexcept
{
    if (this != &other) {
        // The old thread must be joined before its handle is overwritten, or nothing could join it
        // any more.
        join();
        thread_ = other.thread_;
        running_ = std::exchange(other.running_, false);
    }
    return *this;
}

void StackThread::join()
{
    if (!running_) return;
    pthread_join(thread_, nullptr);
    running_ = false;
}

}  // namespace bacnet
